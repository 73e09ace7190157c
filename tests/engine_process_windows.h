// Windows form of EngineProcess (included by tests/engine_process.h): the
// engine runs with anonymous pipes on its standard input and output, made
// here with CreatePipe, so that it can peek its input as under a GUI.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "tests/engine_common.h"

#include <string>
#include <vector>

// A new empty folder for a test, in the temporary folder, named stem and a
// unique tail ("" on failure), and its removal.  A folder cannot be removed
// while a process works in it, so a removal may fail when an engine has not
// ended yet: such left-overs of earlier runs are removed first.
inline std::string MakeTestDirectory(const std::string& stem) {
  char temp[MAX_PATH];
  if (!GetTempPathA(sizeof temp, temp)) temp[0] = 0;
  const std::string prefix = std::string(temp) + stem;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((prefix + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do RemoveDirectoryA((std::string(temp) + found.cFileName).c_str());
    while (FindNextFileA(search, &found));
    FindClose(search);
  }
  for (int n = 0; n < 1000; n++) {
    const std::string name = prefix + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(n);
    if (CreateDirectoryA(name.c_str(), nullptr)) return name;
  }
  return "";
}
inline void RemoveTestDirectory(const std::string& path) { RemoveDirectoryA(path.c_str()); }


// A command line: the program and the arguments, each quoted when it holds
// a space, a tab or nothing.
inline std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args) {
  auto quoted = [](const std::string& a) {
    return a.empty() || a.find_first_of(" \t") != std::string::npos ? "\"" + a + "\"" : a;
  };
  std::string line = quoted(program);
  for (const std::string& a : args) line += " " + quoted(a);
  return line;
}

// A started program with the far ends of its standard input and output.
struct WindowsChild {
  PROCESS_INFORMATION info{};
  HANDLE toChild = nullptr;    // its standard input (write end)
  HANDLE fromChild = nullptr;  // its standard output (read end)
};

// Starts commandLine with both pipes (standard error stays this process's).
// oneProcessor restricts it to the first processor it may use before it runs.
inline bool StartWindowsChild(const std::string& commandLine, const std::string& directory, bool oneProcessor,
                              WindowsChild* child) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite;
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return false;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    CloseHandle(inRead);
    CloseHandle(inWrite);
    return false;
  }
  // Our ends are not inherited: the child must see end of input when we close.
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  const bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                      directory.empty() ? nullptr : directory.c_str(), &startup, &child->info);
  CloseHandle(inRead);
  CloseHandle(outWrite);
  if (!started) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    return false;
  }
  if (oneProcessor) {
    DWORD_PTR processMask = 0, systemMask = 0;
    if (GetProcessAffinityMask(child->info.hProcess, &processMask, &systemMask) && processMask)
      SetProcessAffinityMask(child->info.hProcess, processMask & (~processMask + 1));
  }
  ResumeThread(child->info.hThread);
  CloseHandle(child->info.hThread);
  child->info.hThread = nullptr;
  child->toChild = inWrite;
  child->fromChild = outRead;
  return true;
}

struct EngineProcess : EngineConversation<EngineProcess> {
  using Options = EngineOptions;
  int pid = -1;
  HANDLE process = nullptr;
  HANDLE toEngine = nullptr;    // engine's standard input
  HANDLE fromEngine = nullptr;  // engine's standard output
  std::string received;
  DWORD exitCode = 0;
  bool ended = false;

  // Generous limit against a hung engine.
  static constexpr int TimeoutMs = 120000;
  // The exit code Terminate gives (that of a POSIX SIGTERM ending).
  static constexpr DWORD TerminateCode = 143;

  bool Start(const Options& options = {}, const char* binary = VESK_BINARY) {
    WindowsChild child;
    if (!StartWindowsChild(WindowsCommandLine(binary, options.args), options.directory, options.oneProcessor,
                           &child))
      return false;
    process = child.info.hProcess;
    pid = int(child.info.dwProcessId);
    toEngine = child.toChild;
    fromEngine = child.fromChild;
    if (const std::string line = options.FirstLine(); !line.empty()) SendLine(line);
    return true;
  }

  void Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && toEngine) {
      DWORD n = 0;
      if (!WriteFile(toEngine, bytes.data() + done, DWORD(bytes.size() - done), &n, nullptr) || n == 0) return;
      done += n;
    }
  }

  // Next output line without its line end ("\n" or "\r\n"); false at end of
  // output or time-out.
  bool ReadOutputLine(std::string& line) {
    const DWORD start = GetTickCount();
    for (;;) {
      size_t nl = received.find('\n');
      if (nl != std::string::npos) {
        line = received.substr(0, nl > 0 && received[nl - 1] == '\r' ? nl - 1 : nl);
        received.erase(0, nl + 1);
        return true;
      }
      DWORD avail = 0;
      if (!PeekNamedPipe(fromEngine, nullptr, 0, nullptr, &avail, nullptr)) return false;  // ended
      if (avail == 0) {
        if (GetTickCount() - start > DWORD(TimeoutMs)) return false;
        Sleep(1);
        continue;
      }
      char buf[4096];
      DWORD n = 0;
      if (!ReadFile(fromEngine, buf, avail < sizeof buf ? avail : DWORD(sizeof buf), &n, nullptr) || n == 0)
        return false;
      received.append(buf, n);
    }
  }

  void CloseInput() {
    if (toEngine) CloseHandle(toEngine);
    toEngine = nullptr;
  }

  // Waits for the engine to end; false on time-out (it is then killed).
  bool Wait() {
    if (ended) return true;
    const bool done = WaitForSingleObject(process, TimeoutMs) == WAIT_OBJECT_0;
    if (!done) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
    }
    GetExitCodeProcess(process, &exitCode);
    ended = true;
    return done;
  }
  bool ExitedWith(int code) const { return ended && exitCode == DWORD(code); }

  // Ends the engine from outside, as the system does / whether it so ended.
  void Terminate() { TerminateProcess(process, TerminateCode); }
  bool Terminated() const { return ended && exitCode == TerminateCode; }

  ~EngineProcess() {
    CloseInput();
    if (process && !ended) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
    }
    if (process) CloseHandle(process);
    if (fromEngine) CloseHandle(fromEngine);
  }
};
