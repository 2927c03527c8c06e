#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kwikup::emulators {

struct Pixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Pixel&) const = default;
};

// The whole X screen at one moment, as xwd writes it.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;

    const Pixel& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    bool operator==(const Screenshot&) const = default;
};

// Reads an xwd dump of a TrueColor screen of 24 or 32 bits a pixel; nothing for any other.
std::optional<Screenshot> readXwd(const std::string& bytes);

// A rectangle of screen pixels.
struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The share (0 to 1) of the area's pixels for which `test` holds.
double shareOf(const Screenshot& shot, const Area& area, const std::function<bool(const Pixel&)>& test);

// A virtual X server (Xvfb) of its own, with the programs started on it; all of them end
// with it.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Why the server did not start; empty when it runs.
    const std::string& failure() const { return whyNot; }

    // Starts a program on the display with `environment` added (NAME=value); its process id.
    pid_t start(const std::vector<std::string>& command, const std::vector<std::string>& environment = {});
    // Runs an X tool (xdotool, xwd) on the display and gives its standard output.
    std::string runTool(const std::string& commandLine);

    Screenshot screenshot();
    // Takes screenshots until `condition` holds on one, which it gives; nothing after `limit`.
    std::optional<Screenshot> waitForScreen(const std::function<bool(const Screenshot&)>& condition,
                                            std::chrono::milliseconds limit = std::chrono::seconds(45));
    // Waits until the screen no longer changes, and gives it.
    std::optional<Screenshot> waitForStillScreen(std::chrono::milliseconds limit = std::chrono::seconds(45));

    // Types with the keyboard of the display, into the window that has the focus: xdotool
    // key names (Home, Delete, ctrl+c) and text.
    void pressKeys(const std::string& keyNames);
    void typeText(const std::string& text);

private:
    std::string display;
    std::string whyNot;
    pid_t serverPid = -1;
    std::vector<pid_t> programs;
};

// Whether a program of that name is on the PATH.
bool programInstalled(const std::string& name);

}  // namespace kwikup::emulators
