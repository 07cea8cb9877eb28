#ifndef FD_WAKE_H
#define FD_WAKE_H

// A wake for a thread that sleeps in poll(): a descriptor (an eventfd) that
// another thread makes readable. It stays readable until the sleeper takes
// the wake, so a wake given before the sleep begins still ends it.
class CFdWake
{
public:
    CFdWake();
    ~CFdWake();
    CFdWake(const CFdWake &) = delete;
    CFdWake &operator=(const CFdWake &) = delete;

    // The descriptor to poll for reading; -1 when none could be made (the
    // sleeper must then bound its sleeps short on its own).
    int Fd() const { return m_fd; }
    // Callable from any thread.
    void Wake();
    // Takes the wakes given so far: the descriptor is quiet again.
    void Take();

private:
    int m_fd = -1;
};

#endif // FD_WAKE_H
