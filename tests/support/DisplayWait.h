// The GUI test programs connect to the X server of the test run as they start: the one DISPLAY names, or,
// when DISPLAY is unset, the virtual X server that the CTest fixture "display" started for the run
// (tests/support/virtual-display.sh). A virtual X server has been seen to refuse a single connection while
// test programs start and end in parallel; Qt then ends the program at once. The test programs wait here
// until the display answers before they build their application object.
#pragma once

namespace testsupport {

// When DISPLAY is unset and TARVEL_TEST_DISPLAY_FILE names the fixture's state file, sets DISPLAY from it
// (and the xcb platform for Qt unless QT_QPA_PLATFORM is set), so that Qt and the programs the tests start
// use that server. Does nothing otherwise. To be called before anything connects to a display.
void UseTestRunDisplay();

// True once a connection to the display named by DISPLAY succeeded (tried for up to timeoutMs); false when
// it never did or no X client library is at hand, in which case Qt reports the failure as usual.
bool WaitForDisplay(int timeoutMs = 5000);

} // namespace testsupport
