#pragma once

#include "camera/NetworkPort.h"

#include <string>
#include <string_view>

// The texts about a network port that tell the user what to do, in the style of the serial
// port's open errors: what happened, then the likely fix. Pure functions.
namespace NetworkAdvice {

// Why a connection to a network port did not come about.
enum class Failure {
    Refused, // nothing listens on the port
    UnknownHost, // the host name is not known
    TimedOut, // no answer within the connect timeout
    LookupTimedOut, // the host name was still being looked up when the timeout ran out
    TurnedAway, // the server closed the connection at once (detail: what it said)
    Other, // anything else (detail: the system's text)
};

// The error for a connection to port that failed. seconds is the connect timeout; detail is
// what the server said (TurnedAway, possibly empty) or the system's text (Other).
//  Refused:   "Nothing answers on HOST:PORT: is ser2net running there, and does its
//              configuration serve this port?"
//  UnknownHost, TimedOut, LookupTimedOut, TurnedAway, Other: one sentence each naming the
//              host and port, then the remedy.
std::string connectError(const NetworkPort &port, Failure failure, int seconds,
                         std::string_view detail = {});

// "<text>" is not a network port: how to write one.
std::string badName(std::string_view text);

// What a server said before it closed a connection at once, fit for a message: printable
// ASCII only, line ends and other control bytes as spaces, trimmed, at most 120 characters.
std::string serverSays(std::string_view bytes);

// The notice over the view when the network port named name has sent nothing.
std::string silentNotice(std::string_view name);

} // namespace NetworkAdvice
