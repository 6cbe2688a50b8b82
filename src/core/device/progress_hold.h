#pragma once
// The progress bar belongs to the operation that runs. The logger size read
// and the chunk reads step it by themselves, which is right when an operator
// reads a size alone; a collection run tells its whole run on the bar instead,
// and holds it while it runs so that those steps never move it back and forth.

namespace qm {

// Held on the thread that creates it, for its lifetime.
class ProgressHold {
public:
    ProgressHold();
    ~ProgressHold();
    ProgressHold(const ProgressHold &) = delete;
    ProgressHold &operator=(const ProgressHold &) = delete;

    // Whether a hold is in force on this thread.
    static bool held();
};

} // namespace qm
