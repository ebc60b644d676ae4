#pragma once

// What the program and the page (web_page.js) tell each other, written
// once: host/web/CMakeLists.txt turns each `inline constexpr` line below
// into the same name in the page's PageProtocol object (page_protocol.js,
// before web_page.js in the page's script). Keep each on one line, with a
// number, a string or a list of strings.

namespace prismatollo::page_protocol {

// The page's states, in the order of their names in status().
inline constexpr int kStateWaitingToStart = 0;
inline constexpr int kStateRunning = 1;
inline constexpr int kStateEnded = 2;
inline constexpr const char* kStateNames[] = {"waiting-to-start", "running", "ended"};

// What the page reports when the program wakes: bits of Page.wait's result.
inline constexpr int kNewsInput = 1;
inline constexpr int kNewsResize = 2;
inline constexpr int kNewsStart = 4;
inline constexpr int kNewsPlayAgain = 8;

// The exit statuses the page shows: a bad address setting (as a bad
// command-line option) and the program's own failure.
inline constexpr int kExitBadSetting = 2;
inline constexpr int kExitInternalError = 70;

// The bytes of a key name the page types, its end included
// (prismatollo_type_named).
inline constexpr int kKeyNameRoom = 16;

// The device the program prints to; its bytes go to the page (web_printer.js).
inline constexpr const char* kPrinterDevice = "/dev/lpt1";

// prismatollo_snapshot's fields, 32-bit numbers in this order.
inline constexpr int kSnapshotWidth = 0;
inline constexpr int kSnapshotHeight = 1;
inline constexpr int kSnapshotPixels = 2;
inline constexpr int kSnapshotPalette = 3;
inline constexpr int kSnapshotFields = 4;

}  // namespace prismatollo::page_protocol
