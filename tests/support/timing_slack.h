// How much later than planned a test accepts that something happens: 1 in
// the normal and ASan builds; the ThreadSanitizer build, several times slower,
// sets TZN_TIMING_SLACK for its tests. Only the margins of upper bounds are
// widened; a lower bound ("not before ...") stays as it is.
#ifndef TZN_TIMING_SLACK_H
#define TZN_TIMING_SLACK_H

#include <QtGlobal>

inline int TimingSlack()
{
    const int slack = qEnvironmentVariableIntValue("TZN_TIMING_SLACK");
    return slack < 1 ? 1 : slack > 20 ? 20 : slack;
}

#endif // TZN_TIMING_SLACK_H
