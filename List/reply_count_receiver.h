#ifndef REPLY_COUNT_RECEIVER_H
#define REPLY_COUNT_RECEIVER_H

// What a bulk selection dialog offers the reply counters of the file
// transfers. The counters call it on the transfer's worker thread while the
// main window holds the lock that the dialog's closing takes too: an
// implementation forwards the count (a queued signal) and never waits for
// the GUI thread.

#include <QByteArray>

class CReplyCountReceiver
{
public:
    virtual ~CReplyCountReceiver() = default;
    virtual int SetFwMaxReplyCount(int /*count*/) { return 0; }
    virtual void SetFwReplyCount(int /*count*/, const QByteArray & /*mac*/) {}
    virtual int SetConfigMaxReplyCount(int /*count*/) { return 0; }
    virtual void SetConfigReplyCount(int /*count*/) {}
};

#endif // REPLY_COUNT_RECEIVER_H
