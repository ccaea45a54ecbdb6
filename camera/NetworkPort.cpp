#include "camera/NetworkPort.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

bool startsWithScheme(std::string_view text)
{
    const std::string_view scheme = NetworkPort::kScheme;
    return text.size() >= scheme.size()
        && std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trimmed(std::string_view text)
{
    // Only spaces and tabs are trimmed; any other control character stays in the text and fails
    // the host or digit checks below.
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isHostNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

bool isIpv6Char(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

bool NetworkPort::isNetworkName(std::string_view name)
{
    return startsWithScheme(name);
}

std::optional<NetworkPort> NetworkPort::parse(std::string_view text)
{
    text = trimmed(text);
    if (startsWithScheme(text))
        text.remove_prefix(kScheme.size());

    // The last colon is the split, so the colons of an IPv6 address stay in the host: "[::1]:3001"
    // gives host "[::1]" and digits "3001". Without brackets, "::1:3001" gives host "::1", which
    // fails the host name check.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view digits = text.substr(colon + 1);

    NetworkPort result;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        // The bracketed form needs at least one colon and only hex digits, colons and dots inside;
        // kMaxHost is not applied to it.
        if (host.empty() || host.find(':') == std::string_view::npos
            || !std::all_of(host.begin(), host.end(), isIpv6Char))
            return std::nullopt;
    } else if (host.empty() || host.size() > kMaxHost
               || !std::all_of(host.begin(), host.end(), isHostNameChar) || host.front() == '.'
               || host.front() == '-' || host.find("..") != std::string_view::npos) {
        return std::nullopt;
    }

    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check rejects trailing text such as "3001/x", the first-digit check rejects a
    // leading sign, and "0" or "70000" fall outside 1 to 65535.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()
        || !std::isdigit(static_cast<unsigned char>(digits.front())) || value < 1 || value > 65535)
        return std::nullopt;

    // The host is stored lower case, so "Camera-Pi.local:3001" and "camera-pi.local:3001" parse to
    // equal ports.
    result.host = lowered(host);
    result.port = std::uint16_t(value);
    return result;
}

std::string NetworkPort::hostPort() const
{
    // Only the bracketed form lets a colon into host, so a colon marks IPv6 and the brackets
    // return.
    const bool ipv6 = host.find(':') != std::string::npos;
    std::string text;
    if (ipv6)
        text += '[';
    text += host;
    if (ipv6)
        text += ']';
    text += ':';
    text += std::to_string(port);
    return text;
}

std::string NetworkPort::name() const
{
    std::string text(kScheme);
    text += hostPort();
    return text;
}
