#pragma once

#include <string>

// What a screen reader says about the relief view: its name, and a description of what it
// shows, built from plain facts so the wording can be tested without a window.
namespace ViewDescription {

// Where the frame on the view came from.
enum class Source {
    None, // no frame: only the axes
    Live, // the camera, through the port named in Facts::where
    File, // a frame file (Load Image, the command line), named in Facts::where
    Movie, // a frame of a movie, the file named in Facts::where
};

struct Facts
{
    Source source = Source::None;
    std::string where; // the port's name, or the file's name without its folder (UTF-8)
    bool flatImage = false; // the flat image is shown instead of the relief (key V)
    float rotX = 0.0f; // degrees, as in the readout
    float rotY = 0.0f;
    float zoom = -20.0f;
    bool autoRotate = false;
    bool movieLoaded = false; // a movie plays or is paused
    bool moviePaused = false;
    // Where the movie stands, as its line over the view says it: "live_12.kvr · 13 / 240 ·
    // paused · 2×" (parts separated by " · ", the file first). Empty without a movie.
    std::string moviePosition;
};

// The view's accessible name: "Relief view", or "Flat image" while that is shown.
std::string name(bool flatImage = false);

// The description, in UTF-8 sentences: the turn and the distance first, in the readout's
// terms, since they change most often ("Turned X=0 Y=0 degrees, zoom Z=-20, 220 units from the
// eye."; left out in the flat image, which neither turns nor zooms); then the frame's source ("Live
// frame from COM1.", "Frame file live_3.kvr.", "Movie frame live_3.kvr.", or "No frame, only the
// axes."); then "Auto-rotation on." or "Auto-rotation off."; and while a movie is loaded, "Movie
// playing: 4 / 13, 1×." or "Movie paused: …" with the movie line's parts after the file name,
// "paused" left out.
std::string describe(const Facts &facts);

} // namespace ViewDescription
