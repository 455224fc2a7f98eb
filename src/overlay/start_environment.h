// What the display libraries read from the environment as they start, set on the constructor's
// thread before the display thread runs. It only reads and writes variables and knows no display
// system, so it stays in the library whichever side starts: the shared library loads its X11
// side only once the display thread has chosen it, too late to write the environment.
#pragma once

#include <optional>
#include <string>

namespace rectoverlay {

// The environment for the time of one start, taken back once the start is over: glibc's setenv
// may move the environment under a getenv on another thread, and programs the host starts later
// must not inherit it. Every setting not named here wins.
// - GDK_GL is disable for the start whatever it says. The overlay never draws with GL: GDK's GL
//   set-up loads the whole GL driver when it is the first client of a server, and a GL paint
//   under way when the server dies spins inside Mesa's software driver and never returns, so the
//   loss is never reported.
// - A GDK_SCALE that GDK cannot use is unset meanwhile. GDK takes any number, even 0, negative
//   ones and ones no monitor is large enough for, and then draws nothing sensible and lets pixman
//   complain on standard error; the overlay takes such a value as no value, scale 1.
class StartEnvironment {
  public:
    StartEnvironment();
    ~StartEnvironment();
    StartEnvironment(const StartEnvironment&) = delete;
    StartEnvironment& operator=(const StartEnvironment&) = delete;

  private:
    // What the environment said before the start: unset (nullopt) or a value.
    std::optional<std::string> glBefore;
    std::optional<std::string> scaleSetAside; // nullopt when GDK_SCALE was unset or usable
};

} // namespace rectoverlay
