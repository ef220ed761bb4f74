// Where the engine's message boxes go. Without a display nothing may block,
// so the default sink writes to stderr and answers "no"; the editor installs
// real dialogs and tests install scripted answers.
#pragma once

namespace platform {

class MessageSink {
 public:
  virtual ~MessageSink();
  // Returns the box's result; 1 stands for OK.
  virtual int ErrorBox(const char* caption, const char* text) = 0;
  // True when the user answered yes. Note the argument order: text first.
  virtual bool AskYesNo(const char* text, const char* caption) = 0;
};

// Installs a sink for the whole process (null restores the default) and
// returns the previous one (never null). The caller keeps the sink alive
// while it is installed.
MessageSink* SetMessageSink(MessageSink* sink);

// The sink in use now (never null).
MessageSink* CurrentMessageSink();

}  // namespace platform
