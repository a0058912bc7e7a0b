// The window as work on another thread sees it: a receiver that the window
// detaches before it goes away, so that a run or a check that outlives it
// posts into nothing instead of into a window that is gone (or, on Windows,
// into a handle that by then belongs to another window). `Receiver` is the
// toolkit's handle of the window (a QObject*, an HWND); null means detached.
#pragma once

#include <mutex>

namespace zorvik::ui_model {

template <class Receiver>
class DetachableReceiver {
 public:
  explicit DetachableReceiver(Receiver receiver) : receiver_(receiver) {}

  void detach() {
    std::lock_guard lock(mutex_);
    receiver_ = Receiver{};
  }

  // Calls post(receiver) unless detached, and returns what it returns (false
  // when detached). The lock is held until the post has queued its message:
  // detach() cannot slip in between the check and the post, and once it
  // returns no post is under way.
  template <class Post>
  bool post(Post&& post) {
    std::lock_guard lock(mutex_);
    return receiver_ ? post(receiver_) : false;
  }

 private:
  std::mutex mutex_;
  Receiver receiver_;
};

}  // namespace zorvik::ui_model
