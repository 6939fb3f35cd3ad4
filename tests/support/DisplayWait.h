// The GUI test programs connect to the X server of the test run (xvfb-run) as they start. A virtual X server
// has been seen to refuse a single connection while test programs start and end in parallel; Qt then ends
// the program at once. The test programs wait here until the display answers before they build their
// application object.
#pragma once


namespace testsupport {

// True once a connection to the display named by DISPLAY succeeded (tried for up to timeoutMs); false when
// it never did or no X client library is at hand, in which case Qt reports the failure as usual.
bool WaitForDisplay(int timeoutMs = 5000);

} // namespace testsupport
