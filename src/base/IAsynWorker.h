#pragma once
// A one-shot background job with a completion hook. Calls chain:
//     (new AsynWorker(app))->invoke(job)->onFinished(hook)->start();
// Every operation has a default body (returning the worker itself, 0 or -1).
//
// The order of the virtual operations is part of the exported interface:
// append, never reorder.
#include <functional>

namespace zel {

class IAsynWorker {
public:
    virtual ~IAsynWorker() = default;
    // Sets the job run on the worker's own thread.
    virtual IAsynWorker* invoke(std::function<void()> /*job*/) { return this; }
    // Sets the hook run on the user-interface thread after the job.
    virtual IAsynWorker* onFinished(std::function<void()> /*hook*/) { return this; }
    virtual int start() { return 0; }
    // The worker's id.
    virtual int flag() { return -1; }
};

}  // namespace zel
