/*
 * Reads the X server's screen pixels straight out of its process memory, with no X request per
 * read. The constructor shows a small window of random colours, searches the server's writable
 * memory for those colours, and works out from where the two rows lie the address of the screen's
 * first pixel and the bytes per line. After that, row() and pixel() only do arithmetic on these
 * two values and copy bytes. They hold as long as the server keeps its screen in the same place.
 */
#include "screen_memory.h"

#include "desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/uio.h>

namespace {

using namespace std::chrono_literals;

constexpr int markX = 7, markY = 5, markWidth = 16;
// The fourth byte of a pixel is masked off before each comparison, since its content is not part
// of the colour.
constexpr uint32_t colourBits = 0xffffff;

// A partial read counts as a failure, so callers never work on a half-filled buffer.
bool readServer(pid_t server, uintptr_t address, void* into, size_t bytes) {
    iovec local{into, bytes};
    iovec remote{reinterpret_cast<void*>(address), bytes};
    return process_vm_readv(server, &local, 1, &remote, 1, 0) == ssize_t(bytes);
}

struct Mapping {
    uintptr_t from, to;
};

// The server's writable memory that no file backs: its heap and its anonymous mappings.
std::vector<Mapping> writableMemory(pid_t server) {
    std::vector<Mapping> result;
    std::ifstream maps("/proc/" + std::to_string(server) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode >> path;
        if (permissions.substr(0, 2) != "rw" || (!path.empty() && path != "[heap]"))
            continue;
        const size_t dash = range.find('-');
        result.push_back({std::stoul(range.substr(0, dash), nullptr, 16),
                          std::stoul(range.substr(dash + 1), nullptr, 16)});
    }
    return result;
}

struct Hit {
    size_t mapping;
    uintptr_t address;
};

// Every place in the mappings where the pixels lie one after another.
std::vector<Hit> find(pid_t server, const std::vector<Mapping>& mappings,
                      const std::vector<uint32_t>& pixels) {
    std::vector<Hit> hits;
    // Chunks overlap by one mark row (16 pixels, 64 bytes), so a row cut by a chunk's end is found
    // whole in the next. One lying exactly in the overlap is reported twice, which does no harm to
    // the pairing.
    const size_t chunk = 16 << 20, overlap = pixels.size() * 4;
    std::vector<uint32_t> words(chunk / 4);
    for (size_t m = 0; m < mappings.size(); ++m)
        for (uintptr_t at = mappings[m].from; at < mappings[m].to; at += chunk - overlap) {
            const size_t bytes = std::min<size_t>(chunk, mappings[m].to - at);
            if (bytes < overlap || !readServer(server, at, words.data(), bytes))
                break;
            const size_t count = bytes / 4;
            for (size_t i = 0; i + pixels.size() <= count; ++i) {
                if ((words[i] & colourBits) != pixels[0])
                    continue;
                size_t k = 1;
                while (k < pixels.size() && (words[i + k] & colourBits) == pixels[k])
                    ++k;
                if (k == pixels.size())
                    hits.push_back({m, at + 4 * i});
            }
            if (bytes < chunk)
                break;
        }
    return hits;
}

} // namespace

ScreenMemory::ScreenMemory(const Desktop& desktop) : server(desktop.serverProcess()) {
    Display* x = desktop.x();
    const int screenWidth = DisplayWidth(x, DefaultScreen(x));
    const int screenHeight = DisplayHeight(x, DefaultScreen(x));
    std::mt19937 random(std::random_device{}());
    std::vector<uint32_t> rows[2];
    for (auto& r : rows)
        for (int i = 0; i < markWidth; ++i)
            r.push_back(uint32_t(random()) & colourBits);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window mark =
        XCreateWindow(x, DefaultRootWindow(x), markX, markY, markWidth, 2, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(x, mark);
    XImage* image = XGetImage(x, mark, 0, 0, markWidth, 2, AllPlanes, ZPixmap);
    auto drawn = [&] {
        if (!image)
            return false;
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < markWidth; ++i)
                XPutPixel(image, i, r, rows[r][size_t(i)]);
        const GC gc = XCreateGC(x, mark, 0, nullptr);
        XPutImage(x, mark, gc, image, 0, 0, 0, 0, markWidth, 2);
        XFreeGC(x, gc);
        return true;
    };
    // Reading from the root window tells whether the mark is really visible there. The reply also
    // means that the server has carried out the drawing before its memory is searched.
    auto shown = [&] {
        XImage* screen =
            XGetImage(x, DefaultRootWindow(x), markX, markY, markWidth, 2, AllPlanes, ZPixmap);
        bool same = screen != nullptr;
        for (int r = 0; same && r < 2; ++r)
            for (int i = 0; same && i < markWidth; ++i)
                same = (XGetPixel(screen, i, r) & colourBits) == rows[r][size_t(i)];
        if (screen)
            XDestroyImage(screen);
        return same;
    };
    // Drawn again at each try, because X does not promise to keep a window's contents.
    if (drawn() && waitFor([&] { return drawn() && shown(); }, 5000ms, 5ms)) {
        const std::vector<Mapping> mappings = writableMemory(server);
        const std::vector<Hit> first = find(server, mappings, rows[0]);
        const std::vector<Hit> second = find(server, mappings, rows[1]);
        size_t largest = 0;
        for (const Hit& a : first)
            for (const Hit& b : second) {
                const Mapping& m = mappings[a.mapping];
                // Rows of one screen are at least a screen width apart: 7680 bytes at 1920 pixels.
                // This rules out copies of the small image itself, whose rows are only 64 bytes
                // apart.
                if (b.mapping != a.mapping || b.address < a.address + 4 * size_t(screenWidth))
                    continue;
                const size_t rowBytes = b.address - a.address;
                // Steps back from the mark to pixel 0,0: with 7680 bytes a line, 5 * 7680 + 4 * 7
                // = 38428 bytes.
                const uintptr_t start = a.address - markY * rowBytes - 4 * markX;
                // A candidate must have room for the whole screen within its mapping; among
                // several, the largest mapping wins.
                if (start < m.from || start + rowBytes * size_t(screenHeight) > m.to ||
                    m.to - m.from <= largest)
                    continue;
                largest = m.to - m.from;
                base = start;
                stride = rowBytes;
            }
    }
    if (image)
        XDestroyImage(image);
    XDestroyWindow(x, mark);
    XSync(x, False);
}

// Empty when the screen was not found or the read fails. The caller keeps x, y and width within
// the screen, as nothing here checks them.
std::vector<uint32_t> ScreenMemory::row(int x, int y, int width) const {
    std::vector<uint32_t> pixels(static_cast<size_t>(width));
    if (!found() || !readServer(server, base + size_t(y) * stride + 4 * size_t(x), pixels.data(),
                                4 * size_t(width)))
        return {};
    for (uint32_t& p : pixels)
        p &= colourBits;
    return pixels;
}

uint32_t ScreenMemory::pixel(int x, int y) const {
    const std::vector<uint32_t> one = row(x, y, 1);
    // No colour can equal this failure value, since row() clears the top byte.
    return one.empty() ? 0xffffffff : one[0];
}
