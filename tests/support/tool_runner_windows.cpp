// Starts the tool as a Windows child process with its standard output on a pipe.
#include <windows.h>

#include <memory>
#include <stdexcept>

#include "platform/text.h"
#include "support/environment.h"
#include "support/tool_runner.h"

namespace idscout::testing {

// The tool and this process share the system's OEM code page.
std::string console_bytes(std::string_view utf8_text) {
  return utf16_to_charset(utf8_to_utf16(utf8_text), console_charset());
}

namespace {

// One argument quoted so that the C runtime's parser gives it back unchanged:
// backslashes are doubled where a quote follows them, quotes are escaped.
std::u16string quoted_argument(const std::u16string& argument) {
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t ch : argument) {
    if (ch == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote. One backslash and a quote become three
    // backslashes and a quote, while the single backslash in a\b stays single.
    out.append(ch == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    backslashes = 0;
    out += ch;
  }
  // The closing quote follows these, so they are doubled too: an argument ending in one backslash
  // ends in two, and the quote still closes it.
  out.append(2 * backslashes, u'\\');
  out += u'"';
  return out;
}

// The process's environment merged with `additions`, as the double-zero-terminated
// block CreateProcessW takes.
std::u16string environment_block(const std::vector<std::string>& additions) {
  std::vector<std::string> inherited;
  wchar_t* current = ::GetEnvironmentStringsW();
  // The entries lie one after another, each ended by a zero, and an empty one ends the block. The
  // step of size + 1 passes over the entry and its zero.
  for (const wchar_t* entry = current; entry != nullptr && *entry != L'\0';) {
    std::wstring_view text(entry);
    inherited.push_back(utf16_to_utf8(std::u16string(text.begin(), text.end())));
    entry += text.size() + 1;
  }
  if (current != nullptr) ::FreeEnvironmentStringsW(current);
  std::u16string block;
  // Windows ignores case in variable names, so an addition named PATH has to replace an inherited
  // Path.
  for (const std::string& entry : merged_environment(inherited, additions, variable_names::case_blind)) {
    block += utf8_to_utf16(entry);
    block += u'\0';
  }
  block += u'\0';
  return block;
}

struct handle_closer {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using owned_handle = std::unique_ptr<void, handle_closer>;

}  // namespace

tool_result run_program(const std::string& binary, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, captured_streams streams) {
  std::u16string program = std::filesystem::path(utf8_to_utf16(binary)).make_preferred().u16string();
  std::u16string command_line = quoted_argument(program);
  for (const std::string& argument : arguments) {
    command_line += u' ';
    command_line += quoted_argument(utf8_to_utf16(argument));
  }
  std::u16string block = environment_block(environment);

  // Handles from this structure are inheritable, which the write end needs to reach the child. The
  // read end has the flag taken off right after creation, so that the child does not hold it.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) throw std::runtime_error("CreatePipe failed");
  owned_handle reader(read_end);
  owned_handle writer(write_end);
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end;
  // Without a handle here the program's standard error is dropped.
  startup.hStdError = streams == captured_streams::output_and_errors ? write_end : nullptr;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  // Inheritance must be TRUE for the child to receive the pipe handle, and the Unicode flag tells
  // that the environment block is UTF-16.
  if (!::CreateProcessW(reinterpret_cast<const wchar_t*>(program.c_str()),
                        reinterpret_cast<wchar_t*>(command_line.data()), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + utf16_to_utf8(program));
  }
  owned_handle child(process.hProcess);
  ::CloseHandle(process.hThread);
  // As long as this process holds a write end, ReadFile would wait for more data even after the
  // child has exited. Closing it lets the loop below finish, and reading before waiting keeps a
  // child with much output from blocking on a full pipe.
  writer.reset();

  tool_result result;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  // The unsigned code is turned into a signed one, so 0xFFFFFFFF reads as -1.
  result.exit_code = static_cast<int>(code);
  return result;
}

}  // namespace idscout::testing
