/*
 * Turns the settings file's text to and from a map of "group/name" keys in the INI form QSettings
 * uses, and reads and writes the file itself. parse splits lines into groups and keys and undoes
 * each value's quotes and escapes through unescaped and valueOf; format groups the keys again and
 * writes each value through escaped. read checks with stat, then fstat, that path is a small
 * regular file; write refuses a link or other non-regular file, makes the folder and hands the
 * text to WholeFile::write.
 */
#include "app/SettingsFile.h"

#include "frames/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

namespace {

// parse takes this group, in any letter case, as no group.
constexpr std::string_view kGeneral = "General"; // the group of keys without one
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (isSpace(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The digit's value in base 16, or -1; octal digits are checked by comparing it with the base.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Encodes cp in one to three UTF-8 bytes, enough because escaped values are cut to 16 bits; for
// example 0xE9 gives 0xC3 0xA9.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// A value's text as QSettings reads it: quotes removed, escapes undone, spaces outside quotes
// trimmed. A ',' outside quotes makes a list, which reads as empty text.
std::string unescaped(std::string_view raw)
{
    std::string text;
    bool quoted = false; // inside quotes now
    bool wasQuoted = false; // quotes were used: no trailing spaces are trimmed
    std::size_t keep = 0; // spaces up to here stay when trailing spaces are trimmed
    std::size_t i = 0;
    while (i < raw.size() && isSpace(raw[i]))
        ++i;
    while (i < raw.size()) {
        const char c = raw[i++];
        if (c == '"') {
            quoted = !quoted;
            wasQuoted = true;
            if (!quoted) {
                // Spaces after a closing quote are skipped, so "a" b reads as ab.
                while (i < raw.size() && isSpace(raw[i]))
                    ++i;
            }
        } else if (c == ',' && !quoted) {
            // For example a=1,2 gives empty text, while "1,2" in quotes gives 1,2.
            return {};
        } else if (c == '\\' && i < raw.size()) {
            const char e = raw[i++];
            constexpr std::string_view kFrom = "abfnrtv\"?'\\";
            constexpr std::string_view kTo = "\a\b\f\n\r\t\v\"?'\\";
            if (const std::size_t k = kFrom.find(e); k != std::string_view::npos) {
                text += kTo[k];
            } else if (e == 'x' || (e >= '0' && e <= '7')) {
                const int base = e == 'x' ? 16 : 8;
                char32_t value = e == 'x' ? 0 : char32_t(e - '0');
                bool digits = e != 'x';
                while (i < raw.size() && hexValue(raw[i]) >= 0 && hexValue(raw[i]) < base) {
                    // The mask keeps only the low 16 bits, so appendUtf8 never needs a fourth
                    // byte.
                    value = (value * char32_t(base) + char32_t(hexValue(raw[i++]))) & 0xFFFF;
                    digits = true;
                }
                if (digits)
                    appendUtf8(text, value);
            } // any other escaped character is dropped, as QSettings drops it
            // Escaped characters count as kept, so an escaped tab at the end survives the trimming
            // below.
            keep = text.size();
        } else {
            text += c;
            if (quoted || !isSpace(c))
                keep = text.size();
        }
    }
    // Once any quote was seen nothing is trimmed here; spaces after the closing quote were already
    // skipped.
    if (!wasQuoted)
        text.resize(keep);
    return text;
}

// A value that starts with '@' is a special value to QSettings: "@@" stands for one '@', and
// a form such as "@Invalid()" is no text at all.
std::string valueOf(std::string_view raw)
{
    std::string text = unescaped(raw);
    // For example @@abc gives @abc.
    if (text.starts_with("@@"))
        return text.substr(1);
    // @String(abc) gives abc; any other @ form ending in ')' gives empty text, while an @ value
    // without ')' stays as it is.
    if (text.starts_with('@') && text.ends_with(')')) {
        for (const std::string_view form : {"@String(", "@ByteArray("}) {
            if (text.starts_with(form))
                return text.substr(form.size(), text.size() - form.size() - 1);
        }
        return {};
    }
    return text;
}

// The value as QSettings writes it (iniEscapedString).
std::string escaped(const std::string &value)
{
    // A leading @ is doubled, which valueOf undoes on reading.
    const std::string text = value.starts_with('@') ? "@" + value : value;
    std::string out;
    bool needsQuotes = false;
    // After \0 or a \x escape, a following hex digit would be read as part of that escape, so it
    // is written as \x too: byte 1 then a gives \x1\x61.
    bool escapeNextIfDigit = false;
    constexpr std::string_view kNamed = "\a\b\f\n\r\t\v";
    constexpr std::string_view kNames = "abfnrtv";
    const auto hex = [](unsigned c) {
        constexpr std::string_view kDigits = "0123456789abcdef";
        std::string digits = c >= 16 ? std::string(1, kDigits[c >> 4]) : std::string();
        return "\\x" + digits + kDigits[c & 0xF];
    };
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // These are kept as they are, and the whole value is quoted instead.
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && hexValue(c) >= 0) {
            out += hex(u);
            continue;
        }
        escapeNextIfDigit = false;
        if (c == '\0') {
            out += "\\0";
            escapeNextIfDigit = true;
        } else if (const std::size_t k = kNamed.find(c); k != std::string_view::npos) {
            out += '\\';
            out += kNames[k];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u <= 0x1F) {
            out += hex(u);
            escapeNextIfDigit = true;
        } else {
            out += c;
        }
    }
    // Quotes keep a leading or trailing space that reading would otherwise trim.
    if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

} // namespace

std::optional<SettingsValues> parse(std::string_view text)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    SettingsValues values;
    std::string group;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = trimmed(text.substr(0, end));
        // A line that ends in '\' goes on in the next one.
        std::string joined;
        // Joining needs a line break after the backslash; a backslash on the last line stays in
        // the text.
        while (line.ends_with('\\') && end != std::string_view::npos) {
            joined += line.substr(0, line.size() - 1);
            text.remove_prefix(std::min(text.size(), end + 1));
            // A second break character is dropped too, so CRLF counts as one break.
            if (text.starts_with('\n') || text.starts_with('\r'))
                text.remove_prefix(1);
            end = text.find_first_of("\r\n");
            line = trimmed(text.substr(0, end));
        }
        if (!joined.empty()) {
            joined += line;
            line = joined;
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A [ without ] makes the whole text unusable, not just the line.
            if (close == std::string_view::npos)
                return std::nullopt;
            group = std::string(trimmed(line.substr(1, close - 1)));
            if (group.size() == kGeneral.size()
                && std::equal(group.begin(), group.end(), kGeneral.begin(),
                              [](char a, char b) { return (a | 0x20) == (b | 0x20); }))
                group.clear();
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string name(trimmed(line.substr(0, equals)));
        if (name.empty())
            continue;
        // A key given twice keeps the later value.
        values[group.empty() ? name : group + "/" + name] = valueOf(line.substr(equals + 1));
    }
    return values;
}

std::string format(const SettingsValues &values)
{
    // Keys without a group first, under [General], as QSettings orders them.
    std::map<std::string, std::map<std::string, std::string>> groups;
    // Each key is split at its first '/', so a/b/c goes into group a as b/c.
    for (const auto &[key, value] : values) {
        const std::size_t slash = key.find('/');
        if (slash == std::string::npos)
            groups[std::string()][key] = value;
        else
            groups[key.substr(0, slash)][key.substr(slash + 1)] = value;
    }
    std::string text;
    for (const auto &[group, entries] : groups) {
        if (!text.empty())
            text += '\n';
        // The empty group sorts first in the map, so [General] leads the text, and parse reads it
        // back as no group.
        text += "[" + (group.empty() ? std::string(kGeneral) : group) + "]\n";
        for (const auto &[name, value] : entries)
            text += name + "=" + escaped(value) + "\n";
    }
    return text;
}

std::optional<std::string> read(const std::string &path)
{
    struct stat info
    {
    };
    // Looked at before it is opened: opening a FIFO or a device could wait or act.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size > off_t(kMaxBytes))
        return std::nullopt;
    // O_NONBLOCK keeps the open from waiting, O_NOCTTY keeps a terminal from becoming the
    // controlling one, O_CLOEXEC keeps the descriptor from started programs.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // One byte more than the limit: a file that grew past kMaxBytes after stat fills it and is
    // refused; 8192 bytes read are accepted, 8193 are not.
    std::string text(kMaxBytes + 1, '\0');
    std::size_t got = 0;
    // Checked again on what was opened: the name may have been given to something else.
    bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    while (usable && got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            usable = false;
        // Zero means the end of the file; a failure ends the loop too.
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    if (!usable || got > kMaxBytes)
        return std::nullopt;
    text.resize(got);
    return text;
}

std::optional<std::string> write(const std::string &path, std::string_view text)
{
    struct stat info
    {
    };
    // lstat does not follow a link, so a link is seen as one; a name with nothing at it goes on to
    // be written.
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return "it is a symbolic link";
        if (!S_ISREG(info.st_mode))
            return "it is not a regular file (a folder, a FIFO, a device or a socket)";
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    if (ec)
        return "it cannot be written: " + ec.message();
    const WholeFile::Result written
        = WholeFile::write(path, text, WholeFile::Existing::Replace, true);
    if (!written.ok())
        return "it cannot be written: " + written.reason;
    return std::nullopt;
}

} // namespace SettingsFile
