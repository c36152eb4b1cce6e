#pragma once
// What long operations need of the desktop without knowing about Qt: handing
// pending window events to the event loop, and the application-wide busy pointer.

namespace kex {

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Lets pending window events run; a no-op where no event loop runs.
  virtual void ProcessPendingEvents() = 0;
};

class BusyPointer {
 public:
  virtual ~BusyPointer() = default;
  // Not nested: one SetBusy(false) ends any number of SetBusy(true).
  virtual void SetBusy(bool busy) = 0;
};

// For programs and tests without a window.
class NoEventPump : public EventPump {
 public:
  void ProcessPendingEvents() override {}
};

class RecordingBusyPointer : public BusyPointer {
 public:
  void SetBusy(bool b) override {
    busy = b;
    ++calls;
  }
  bool busy = false;
  int calls = 0;
};

}  // namespace kex
