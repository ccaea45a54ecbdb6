#include "app/ViewDescription.h"

#include "app/TextFormat.h"

#include <string_view>

namespace ViewDescription {

namespace {

// The renderer places the scene this far in front of the eye; the zoom moves the cloud from
// there (zoom -20: 220 units away).
constexpr double kSceneDistance = 200.0;

constexpr std::string_view kMovieSeparator = " · ";

// The movie line's parts after the file's name, "paused" left out, joined by ", ".
std::string movieDetails(std::string_view line)
{
    std::string details;
    bool first = true; // the file's name, which the source sentence says already
    while (!line.empty()) {
        const std::size_t end = line.find(kMovieSeparator);
        const std::string_view part = line.substr(0, end);
        line = end == std::string_view::npos ? std::string_view()
                                             : line.substr(end + kMovieSeparator.size());
        if (first) {
            first = false;
            continue;
        }
        if (part.empty() || part == "paused")
            continue;
        if (!details.empty())
            details += ", ";
        details += part;
    }
    return details;
}

std::string sourceSentence(const Facts &facts)
{
    switch (facts.source) {
    case Source::Live:
        return "Live frame from " + facts.where + ".";
    case Source::File:
        return "Frame file " + facts.where + ".";
    case Source::Movie:
        return "Movie frame " + facts.where + ".";
    case Source::None:
        break;
    }
    return "No frame, only the axes.";
}

} // namespace

std::string name(bool flatImage)
{
    return flatImage ? "Flat image" : "Relief view";
}

std::string describe(const Facts &facts)
{
    std::string text;
    if (!facts.flatImage) {
        const double distance = kSceneDistance - double(facts.zoom);
        text = "Turned X=" + TextFormat::general(facts.rotX)
            + " Y=" + TextFormat::general(facts.rotY)
            + " degrees, zoom Z=" + TextFormat::general(facts.zoom) + ", "
            + (distance > 0 ? TextFormat::general(distance) + " units from the eye. "
                            : std::string("behind the eye. "));
    }
    text += sourceSentence(facts);
    text += facts.autoRotate ? " Auto-rotation on." : " Auto-rotation off.";
    if (facts.movieLoaded) {
        text += facts.moviePaused ? " Movie paused" : " Movie playing";
        const std::string details = movieDetails(facts.moviePosition);
        text += details.empty() ? std::string(".") : ": " + details + ".";
    }
    return text;
}

} // namespace ViewDescription
