/*
 * Loads a plug-in from a shared library and wraps the effect record its entry returns.
 * PluginLibrary::Open maps the library and finds the entry; Create calls it with HostCallback,
 * checks the record and points its user field at the instance's host state, whose setters get the
 * unique ID, pins, sample rate and block size, and which is advanced after each Process. Each
 * instance holds a shared_ptr to its library, so the library is not closed while an instance
 * lives. The other methods forward to the dispatcher or the record's function pointers; the
 * destructor suspends a resumed effect before effClose.
 */
#include "tools/vsthost/PluginInstance.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vsthost {
namespace {

// Counts above these are taken for a broken effect record, not a plug-in.
constexpr VstInt32 kMaxPins = 256;
// 1 << 20 is 1048576 parameters or programs.
constexpr VstInt32 kMaxCount = 1 << 20;

// Under the leak checker the library stays mapped until exit: once unloaded,
// the one-time tables that system libraries it pulled in (the drawing
// libraries) set up at load are reported as leaks from an unknown module, and
// a real leak of the plug-in could no longer be traced to its source.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnloadLibraries = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnloadLibraries = false;
#else
constexpr bool kUnloadLibraries = true;
#endif
#else
constexpr bool kUnloadLibraries = true;
#endif

}  // namespace

std::shared_ptr<PluginLibrary> PluginLibrary::Open(const std::string& path, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "cannot open " + path + ": not a regular file";
    return nullptr;
  }
  // A bare name would make dlopen search the library path instead.
  const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
  ::dlerror();
  // RTLD_NOW resolves every symbol here, so a missing one fails the load instead of a later call;
  // RTLD_LOCAL keeps the plug-in's symbols from other libraries loaded after it.
  void* handle = ::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown reason");
    return nullptr;
  }
  void* entry = ::dlsym(handle, "VSTPluginMain");
  // main is looked up only when VSTPluginMain is absent.
  if (entry == nullptr) entry = ::dlsym(handle, "main");
  if (entry == nullptr) {
    ::dlclose(handle);
    error = "no VSTPluginMain or main export in " + path;
    return nullptr;
  }
  std::shared_ptr<PluginLibrary> library(new PluginLibrary());
  library->handle_ = handle;
  library->entry_ = reinterpret_cast<VstPluginMainProc>(entry);
  library->path_ = path;
  return library;
}

PluginLibrary::~PluginLibrary() {
  // With kUnloadLibraries false the handle is left open until the process exits.
  if (handle_ != nullptr && kUnloadLibraries) ::dlclose(handle_);
}

std::unique_ptr<PluginInstance> PluginInstance::Create(std::shared_ptr<PluginLibrary> library, std::string& error) {
  // On the heap, so &host_ stays at one address while the effect holds it as user.
  std::unique_ptr<PluginInstance> instance(new PluginInstance());
  AEffect* effect = nullptr;
  {
    // The scope lasts only for the entry call.
    LoadingScope scope(&instance->host_);
    effect = library->Entry()(&HostCallback);
  }
  if (effect == nullptr) {
    error = "the plug-in entry of " + library->Path() + " returned no effect";
    return nullptr;
  }
  if (effect->magic != kEffectMagic) {
    char text[80];
    std::snprintf(text, sizeof text, "bad effect magic 0x%08x (expected 'VstP')", static_cast<unsigned>(effect->magic));
    error = text;
    // Without the magic nothing else in the record can be trusted, not
    // even the dispatcher to close it.
    return nullptr;
  }
  // From here any failing return destroys the instance, and its destructor sends effClose through
  // the record's dispatcher.
  instance->library_ = std::move(library);
  instance->effect_ = effect;
  effect->user = &instance->host_;
  if (effect->dispatcher == nullptr || effect->numInputs < 0 || effect->numInputs > kMaxPins ||
      effect->numOutputs < 0 || effect->numOutputs > kMaxPins || effect->numParams < 0 ||
      effect->numParams > kMaxCount || effect->numPrograms < 0 || effect->numPrograms > kMaxCount) {
    error = "implausible effect record (dispatcher, pin, parameter or program counts)";
    // With no dispatcher, effect_ is cleared so the destructor makes no call through a null
    // pointer.
    if (effect->dispatcher == nullptr) instance->effect_ = nullptr;
    return nullptr;
  }
  instance->host_.SetCurrentId(effect->uniqueID);
  instance->host_.SetPins(effect->numInputs, effect->numOutputs);
  return instance;
}

std::unique_ptr<PluginInstance> PluginInstance::Load(const std::string& path, std::string& error) {
  auto library = PluginLibrary::Open(path, error);
  if (!library) return nullptr;
  return Create(std::move(library), error);
}

PluginInstance::~PluginInstance() {
  if (effect_ == nullptr) return;
  // A resumed effect gets effMainsChanged 0 before it is closed.
  if (resumed_) Suspend();
  // effClose deletes the plug-in object whether or not it was opened.
  effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
  effect_ = nullptr;
}

VstIntPtr PluginInstance::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginInstance::Text(VstInt32 opcode, VstInt32 index, bool* overrun) {
  // A zeroed buffer of kTextBuffer bytes, so anything the plug-in leaves short stays terminated.
  std::vector<char> buffer(kTextBuffer, '\0');
  Dispatch(opcode, index, 0, buffer.data(), 0.0f);
  const void* end = std::memchr(buffer.data(), '\0', buffer.size());
  if (overrun != nullptr) *overrun = end == nullptr;
  // With no terminator in the buffer, the whole buffer is returned and overrun reports it.
  if (end == nullptr) return std::string(buffer.data(), buffer.size());
  return std::string(buffer.data());
}

void PluginInstance::Open() {
  Dispatch(effOpen);
  opened_ = true;
}

void PluginInstance::SetSampleRate(double rate) {
  host_.SetSampleRate(rate);
  Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
}

void PluginInstance::SetBlockSize(VstInt32 frames) {
  host_.SetBlockSize(frames);
  Dispatch(effSetBlockSize, 0, frames);
}

void PluginInstance::Resume() {
  Dispatch(effMainsChanged, 0, 1);
  resumed_ = true;
}

void PluginInstance::Suspend() {
  Dispatch(effMainsChanged, 0, 0);
  resumed_ = false;
}

void PluginInstance::SetParameter(VstInt32 index, float value) {
  if (effect_->setParameter != nullptr) effect_->setParameter(effect_, index, value);
}

float PluginInstance::GetParameter(VstInt32 index) {
  return effect_->getParameter != nullptr ? effect_->getParameter(effect_, index) : 0.0f;
}

VstIntPtr PluginInstance::SendEvents(VstEvents* events) {
  return Dispatch(effProcessEvents, 0, 0, events);
}

void PluginInstance::Process(float** inputs, float** outputs, VstInt32 frames) {
  if (effect_->processReplacing != nullptr)
    effect_->processReplacing(effect_, inputs, outputs, frames);
  else if (effect_->process != nullptr)
    effect_->process(effect_, inputs, outputs, frames);
  // The transport advances by frames even when the record has neither process function.
  host_.AdvanceTransport(frames);
}

std::string PluginInstance::GetChunk(bool preset) {
  void* data = nullptr;
  // The plug-in stores a pointer to its chunk in data and returns its size; the bytes are copied
  // into the string.
  const VstIntPtr size = Dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
  if (size <= 0 || data == nullptr) return {};
  return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

VstIntPtr PluginInstance::SetChunk(bool preset, const std::string& data) {
  // Plug-ins take a non-const pointer; hand them a copy they may scribble on.
  std::vector<char> copy(data.begin(), data.end());
  // The trailing NUL is not counted in the size passed, so a plug-in that reads the chunk as text
  // still finds a terminator.
  copy.push_back('\0');
  return Dispatch(effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(data.size()), copy.data());
}

std::string FourCharText(VstInt32 id) {
  std::string text(4, '.');
  const auto value = static_cast<uint32_t>(id);
  for (int i = 0; i < 4; ++i) {
    // Bytes from high to low; a byte outside printable ASCII stays '.', so 0x41420001 gives
    // "AB..".
    const auto c = static_cast<unsigned char>((value >> (24 - 8 * i)) & 0xFFu);
    if (c >= 0x20 && c < 0x7F) text[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return text;
}

}  // namespace vsthost
