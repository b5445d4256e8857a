// The kit's close requests by signal, each case in a child process of its own (the handlers belong to
// the whole process).

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "kit/ofMain.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;

// A request only asks the run to close; the process goes on (here: exits with 7 to say it saw the
// request), also when SIGTERM or SIGHUP come twice (a closed terminal may send SIGHUP twice). Control-C
// after any request ends it the way the signal would have.
TEST(CloseRequests, RequestsAskAndControlCAfterOneEnds) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        EXPECT_EXIT(
            {
                ofInstallCloseRequestHandlers();
                if (ofCloseRequested()) _exit(1);
                raise(sig);
                _exit(ofCloseRequested() ? 7 : 2);
            },
            ExitedWithCode(7), "");
        EXPECT_EXIT(
            {
                ofInstallCloseRequestHandlers();
                raise(sig);
                raise(SIGINT);
                _exit(3);
            },
            KilledBySignal(SIGINT), "");
    }
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        EXPECT_EXIT(
            {
                ofInstallCloseRequestHandlers();
                raise(sig);
                raise(sig);
                _exit(ofCloseRequested() ? 7 : 2);
            },
            ExitedWithCode(7), "");
    }
}

// A signal the caller chose to ignore (nohup, a job started in the background) stays ignored; a
// closed pipe on standard output never ends the run.
TEST(CloseRequests, IgnoredSignalsStayIgnoredAndPipesNeverEndTheRun) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            ofInstallCloseRequestHandlers();
            raise(SIGHUP);
            _exit(ofCloseRequested() ? 1 : 0);
        },
        ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            ofInstallCloseRequestHandlers();
            raise(SIGPIPE);
            _exit(ofCloseRequested() ? 1 : 0);
        },
        ExitedWithCode(0), "");
}

}  // namespace
