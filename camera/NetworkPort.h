#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A camera line served over the network: raw TCP to HOST:PORT, the line's bytes both ways, as
// ser2net serves a serial line in its raw mode. Its port name is "tcp://HOST:PORT".
struct NetworkPort
{
    static constexpr std::string_view kScheme = "tcp://";
    static constexpr std::size_t kMaxHost = 253; // the longest DNS name

    std::string host; // "camera-pi.local", "192.168.1.20" or "::1" (no brackets), lower case
    std::uint16_t port = 0; // 1 ... 65535

    // Whether name is meant as a network port: it starts with "tcp://", in any case.
    static bool isNetworkName(std::string_view name);

    // Reads "tcp://HOST:PORT" or, as typed into the viewer's box, "HOST:PORT" (spaces around
    // it are ignored). HOST is a host name (letters, digits, '-', '_' and '.'), an IPv4
    // address, or an IPv6 address in brackets ("[::1]:3001"); PORT a decimal number from 1 to
    // 65535. Nothing for anything else (no port, a path after it, spaces or control characters
    // inside).
    static std::optional<NetworkPort> parse(std::string_view text);

    // The port name: "tcp://camera-pi.local:3001", "tcp://[::1]:3001".
    std::string name() const;
    // What messages name: "camera-pi.local:3001", "[::1]:3001".
    std::string hostPort() const;

    bool operator==(const NetworkPort &) const = default;
};
