/*
 * Plays both ends of an emulated named pipe inside one process: the test thread is the client that
 * calls CreateFileW, ReadFile, WriteFile and WaitNamedPipeW, and a second thread serves the pipe.
 * Server and client meet through the test machine's root folder and the pipe name. A handler gets
 * each accepted connection, picks the status to answer with, and may receive a request and send
 * messages back. Results that a handler leaves in a test's local variables are ordered by the pipe
 * traffic, a flag or a join. The last tests look below the calls, at the path made for a pipe name
 * and at the notice that makes a client wait for permission.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "machine/Clock.h"
#include "machine/Faults.h"
#include "machine/PipeServer.h"
#include "support/TestMachine.h"
#include "win32/Handles.h"
#include "win32/NamedPipe.h"

namespace {

using kr::machine::PipeServerConnection;
using Bytes = std::vector<unsigned char>;

// Copies by length, so zero bytes inside the text survive: "a\0b" built with length 3 gives three
// bytes.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A pipe of the test machine served by a thread: each connection goes to the handler.
class ServingThread {
 public:
  // The server is built on the caller's thread before the serving thread starts, so a test can
  // open the pipe as soon as the constructor returns. Whatever the handler captures by reference
  // must be declared before this object, because the handler can run until the destructor has
  // joined.
  ServingThread(const std::string& root, const std::string& name, std::function<void(PipeServerConnection&)> handler,
                bool refusing = false)
      : server_(root, name, refusing), thread_([this, handler] {
          // accept can come back without a client, which is what lets the loop look at stop_ again
          // when nobody connects. The connection lives for one turn only: it is destroyed when the
          // handler returns, and the client then finds the pipe broken once it has read what was
          // sent.
          while (!stop_)
            if (auto client = server_.accept(20)) handler(*client);
        }) {}
  // The flag must be set before the join, or the loop would never end and the join would wait
  // forever.
  ~ServingThread() {
    stop_ = true;
    thread_.join();
  }

 private:
  kr::machine::PipeServer server_;
  std::atomic<bool> stop_{false};
  // Declared last because the thread uses server_ and stop_ from its first moment, and members are
  // initialised in the order of their declaration.
  std::thread thread_;
};

// Lets every open in and answers each request with the given messages.
std::function<void(PipeServerConnection&)> replying(std::vector<std::string> messages) {
  // The messages are copied into the handler, so it can outlive the vector it was made from and
  // serve several connections.
  return [messages](PipeServerConnection& client) {
    client.answer(ERROR_SUCCESS);
    // A probe from WaitNamedPipeW sends no request, and a client may close without writing. In
    // both cases nothing is sent, and the thread is free for the next connection.
    if (client.isWaitProbe() || !client.receive()) return;
    for (const auto& m : messages) client.send(m.data(), m.size());
  };
}

// Only answers the open. The connection ends straight after, so this suits tests that look at the
// status alone.
std::function<void(PipeServerConnection&)> answering(DWORD status) {
  return [status](PipeServerConnection& client) { client.answer(status); };
}

class NamedPipeTest : public kr::test::MachineTest {
 protected:
  std::string root() const { return testMachine_.root().string(); }

  static HANDLE open(const char16_t* path, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileW(path, access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // Returns the error of one open attempt, or ERROR_SUCCESS after closing the handle it got. The
  // last error is cleared first so that a stale code from an earlier call cannot pass for the
  // result of this one.
  static DWORD openError(const char16_t* path) {
    SetLastError(0);
    const HANDLE h = open(path);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return ERROR_SUCCESS;
    }
    return GetLastError();
  }
  // A handle that skips this reads in byte mode. The ASSERT leaves only this helper, so the
  // calling test goes on after a failure.
  static void messageMode(HANDLE h) {
    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(SetNamedPipeHandleState(h, &mode, nullptr, nullptr));
  }
  static void send(HANDLE h, const std::string& request) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, request.data(), static_cast<DWORD>(request.size()), &written, nullptr));
    EXPECT_EQ(written, request.size());
  }
};

// Computer name, the word "pipe" and the pipe name all match without regard to case, and forward
// slashes work like backslashes. The errors tell three failures apart: a known computer without
// such a pipe, a computer that is not known, and a path that is no pipe path at all, which
// includes one with an empty pipe name.
TEST_F(NamedPipeTest, OpenReachesThePipeByTheNamesOfThisMachineOnly) {
  ServingThread serving(root(), "KRVIpcAdminApi", replying({}));
  const struct {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"\\\\.\\pipe\\KRVIpcAdminApi", ERROR_SUCCESS},
      {u"\\\\PC01\\pipe\\KRVIpcAdminApi", ERROR_SUCCESS},
      {u"\\\\pc01\\PIPE\\krvipcadminapi", ERROR_SUCCESS},
      {u"//./pipe/KRVIpcAdminApi", ERROR_SUCCESS},
      {u"\\\\.\\pipe\\OtherPipe", ERROR_FILE_NOT_FOUND},
      {u"\\\\SRV2\\pipe\\KRVIpcAdminApi", ERROR_BAD_NETPATH},
      {u"C:\\Windows\\notes.txt", ERROR_NOT_SUPPORTED},
      {u"\\\\.\\share\\KRVIpcAdminApi", ERROR_NOT_SUPPORTED},
      {u"\\\\.\\pipe\\", ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.path)));
    EXPECT_EQ(openError(c.path), c.error);
  }
}

TEST_F(NamedPipeTest, TheServingProcessCanRefuseAnOpen) {
  for (const DWORD status : {ERROR_PIPE_BUSY, ERROR_ACCESS_DENIED}) {
    // Passing true makes opening clients wait for the handler's answer, so its status becomes the
    // client's last error. Each turn destroys its server, which frees the name "p" for the next.
    ServingThread serving(root(), "p", answering(status), true);
    EXPECT_EQ(openError(u"\\\\.\\pipe\\p"), status);
  }
}

TEST_F(NamedPipeTest, ASocketLeftByAServerThatHasGoneIsNoPipe) {
  { ServingThread serving(root(), "p", replying({})); }
  EXPECT_EQ(openError(u"\\\\.\\pipe\\p"), ERROR_FILE_NOT_FOUND);
  // A new server takes the name over.
  ServingThread serving(root(), "p", replying({}));
  EXPECT_EQ(openError(u"\\\\.\\pipe\\p"), ERROR_SUCCESS);
  // The second server is still alive here, so its name is taken, and "P" counts as the same name
  // as "p".
  EXPECT_THROW(kr::machine::PipeServer(root(), "P"), std::runtime_error);
}

TEST_F(NamedPipeTest, MessageModeReadsOneMessageInPiecesWithMoreData) {
  ServingThread serving(root(), "p", replying({"abcdefgh", "", "ij"}));
  const HANDLE h = open(u"\\\\.\\pipe\\p");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  messageMode(h);
  send(h, "request");
  char buffer[16] = {};
  DWORD read = 99;
  // The first message has eight bytes. Asking for 3 takes "abc" and leaves five, so the read fails
  // with ERROR_MORE_DATA although it delivered data. Asking for 0 takes nothing and reports the
  // same. Asking for 16 gets the remaining "defgh" and stops at the end of the message, even
  // though more messages follow.
  const struct {
    DWORD ask;
    BOOL ok;
    DWORD error;
    std::string got;
  } reads[] = {
      {3, FALSE, ERROR_MORE_DATA, "abc"},
      {0, FALSE, ERROR_MORE_DATA, ""},
      {16, TRUE, 0, "defgh"},
      // An empty message is a message: the read succeeds with no bytes.
      {16, TRUE, 0, ""},
      {16, TRUE, 0, "ij"},
  };
  for (const auto& r : reads) {
    // Cleared each time because the table expects 0 after a successful read, and the previous read
    // may have left ERROR_MORE_DATA.
    SetLastError(0);
    EXPECT_EQ(ReadFile(h, buffer, r.ask, &read, nullptr), r.ok);
    EXPECT_EQ(GetLastError(), r.error);
    EXPECT_EQ(std::string(buffer, read), r.got);
  }
  // The serving end has closed: the pipe is broken.
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(read, 0u);
  CloseHandle(h);
}

// Eleven bytes are read five at a time: "abcde", then "fgh" joined with "ij" from the next
// message, then the last "k". No read reports ERROR_MORE_DATA, since message borders do not count
// in byte mode.
TEST_F(NamedPipeTest, ByteModeReadsWithoutMoreDataAndOnAcrossWaitingMessages) {
  std::atomic<bool> sent{false};
  ServingThread serving(root(), "p", [&sent](PipeServerConnection& client) {
    replying({"abcdefgh", "ijk"})(client);
    // Set once both messages are in the pipe. The client waits for it, because a read that came
    // earlier might find only the first message and return "fgh" instead of "fghij".
    sent = true;
  });
  const HANDLE h = open(u"\\\\.\\pipe\\p");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  send(h, "request");
  while (!sent) std::this_thread::yield();
  char buffer[8];
  DWORD read = 0;
  for (const char* expected : {"abcde", "fghij", "k"}) {
    EXPECT_TRUE(ReadFile(h, buffer, 5, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), expected);
  }
  CloseHandle(h);
}

TEST_F(NamedPipeTest, RequestsArriveAsWholeMessages) {
  Bytes received;
  ServingThread serving(root(), "p", [&received](PipeServerConnection& client) {
    client.answer(ERROR_SUCCESS);
    // Stored before the reply goes out, so a client that has read "ok" can look at the received
    // bytes.
    if (auto request = client.receive()) received = *request;
    client.send("ok", 2);
  });
  const HANDLE h = open(u"\\\\.\\pipe\\p");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The length is given because a plain literal would end at the zero byte and send only "a".
  send(h, std::string("a\0b", 3));
  char reply[2];
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(h, reply, 2, &read, nullptr));
  EXPECT_EQ(received, bytesOf(std::string("a\0b", 3)));
  CloseHandle(h);
}

// Changing the read mode needs write access just as WriteFile does, so a handle opened with
// GENERIC_READ is refused both. With full access the refusals come from the arguments instead: an
// unknown handle, a collection count, or a mode with an unknown bit.
TEST_F(NamedPipeTest, HandleCallsFollowTheHandlesAccess) {
  ServingThread serving(root(), "p", replying({}));
  const HANDLE readOnly = open(u"\\\\.\\pipe\\p", GENERIC_READ);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  DWORD mode = PIPE_READMODE_MESSAGE;
  DWORD written = 0;
  EXPECT_FALSE(SetNamedPipeHandleState(readOnly, &mode, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(WriteFile(readOnly, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(readOnly);

  const HANDLE pipe = open(u"\\\\.\\pipe\\p");
  DWORD count = 0x10;  // a collection count, or a mode with an unknown bit
  const struct {
    HANDLE handle;
    LPDWORD mode;
    LPDWORD collection;
    DWORD error;
  } cases[] = {
      {reinterpret_cast<HANDLE>(0x4321), &mode, nullptr, ERROR_INVALID_HANDLE},
      {pipe, &mode, &count, ERROR_INVALID_PARAMETER},
      {pipe, &count, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(SetNamedPipeHandleState(c.handle, c.mode, c.collection, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
  }
  CloseHandle(pipe);
}

TEST_F(NamedPipeTest, WaitEndsWhenAnInstanceIsFreeOrTheTimeIsUp) {
  int busyLeft = 3;
  ServingThread serving(root(), "p", [&busyLeft](PipeServerConnection& client) {
    // The counter goes 3, 2, 1 for three busy answers, and the fourth look finds 0 and succeeds.
    // Three pauses of 50 ms give the 150 expected below.
    client.answer(busyLeft-- > 0 ? ERROR_PIPE_BUSY : ERROR_SUCCESS);
  });
  const auto start = kr::machine::uptimeMilliseconds();
  EXPECT_TRUE(WaitNamedPipeW(u"\\\\.\\pipe\\p", 30000));
  EXPECT_EQ(kr::machine::uptimeMilliseconds() - start, 150u);  // three busy looks, 50 ms apart

  // Far more busy answers than there are looks in 1000 ms at 50 ms apart, so only the timeout can
  // end this wait.
  busyLeft = 1000000;
  const auto again = kr::machine::uptimeMilliseconds();
  EXPECT_FALSE(WaitNamedPipeW(u"\\\\.\\pipe\\p", 1000));
  EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
  EXPECT_EQ(kr::machine::uptimeMilliseconds() - again, 1000u);
}

// NMPWAIT_WAIT_FOREVER makes the point: if a missing pipe were waited for, the test would hang. A
// path that is no pipe path gives ERROR_BAD_PATHNAME here, while CreateFileW reports
// ERROR_NOT_SUPPORTED for such a path.
TEST_F(NamedPipeTest, WaitFailsAtOnceWithoutAPipe) {
  const struct {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"\\\\.\\pipe\\nobody", ERROR_FILE_NOT_FOUND},
      {u"\\\\SRV2\\pipe\\nobody", ERROR_BAD_NETPATH},
      {u"C:\\file", ERROR_BAD_PATHNAME},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(WaitNamedPipeW(c.path, NMPWAIT_WAIT_FOREVER));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// Each fault is armed for one call: the next call of that name fails with the given code, and the
// one after it works again.
TEST_F(NamedPipeTest, ArmedFaultsFailTheirCalls) {
  ServingThread serving(root(), "p", replying({"reply"}));
  kr::machine::armFault("CreateFileW", ERROR_GEN_FAILURE, 1);
  EXPECT_EQ(openError(u"\\\\.\\pipe\\p"), ERROR_GEN_FAILURE);
  const HANDLE h = open(u"\\\\.\\pipe\\p");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD mode = PIPE_READMODE_MESSAGE;
  DWORD count = 0;
  char buffer[8];
  kr::machine::armFault("SetNamedPipeHandleState", ERROR_INVALID_HANDLE, 1);
  EXPECT_FALSE(SetNamedPipeHandleState(h, &mode, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  kr::machine::armFault("WriteFile", ERROR_NO_DATA, 1);
  EXPECT_FALSE(WriteFile(h, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  // The failed write above never reached the server, so this is the request its handler receives
  // and replies to.
  send(h, "x");
  kr::machine::armFault("ReadFile", ERROR_BROKEN_PIPE, 1);
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  // The faulted read took nothing from the pipe, so the whole reply is still there.
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "reply");
  CloseHandle(h);
}

}  // namespace

namespace {

// Pipe names come from programs and may hold dots and slashes of both kinds. Whatever the name,
// the path must be a direct child of the pipes folder and must not be the folder itself or its
// parent.
TEST(PipeSocketPathTest, EveryPipeNameStaysAFileOfThePipeFolder) {
  for (const char* name : {".", "..", "../machine.db", "a/../../b", "..\\..\\x", "MSSQL$KRV\\sql\\query"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = kr::machine::pipeSocketPath("/m", name);
    EXPECT_EQ(path.parent_path(), "/m/pipes");
    EXPECT_NE(path.filename(), ".");
    EXPECT_NE(path.filename(), "..");
  }
  EXPECT_EQ(kr::machine::pipeSocketPath("/m", "KRVIpcAdminApi"), kr::machine::pipeSocketPath("/m", "krvipcadminapi"));
  // Two long names that differ only in length must get different paths, so cutting names to a
  // fixed length would not do.
  EXPECT_NE(kr::machine::pipeSocketPath("/m", std::string(300, 'a')),
            kr::machine::pipeSocketPath("/m", std::string(301, 'a')));
}

}  // namespace

namespace {

class PipeRefusalTest : public kr::test::MachineTest {};

// The server starts with its refusal notice up. The first client finds it, waits for the answer
// and is told the pipe is busy. By then the notice is gone, so the second client opens without
// asking, and the busy status given to its connection does not undo its open.
TEST_F(PipeRefusalTest, OnlyAClientThatFindsTheNoticeAsksWhetherItMayOpen) {
  std::vector<bool> asked;
  kr::machine::PipeServer server(testMachine_.root().string(), "p", true);
  std::thread serving([&] {
    for (int i = 0; i < 2; ++i) {
      auto client = server.accept(5000);
      ASSERT_TRUE(client);
      asked.push_back(client->awaitsAnswer());
      // The notice goes before the answer: a refused client may open again at once.
      server.publishRefusal(false);
      client->answer(ERROR_PIPE_BUSY);
    }
  });
  const HANDLE refused =
      CreateFileW(u"\\\\.\\pipe\\p", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(refused, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
  const HANDLE opened =
      CreateFileW(u"\\\\.\\pipe\\p", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(opened, INVALID_HANDLE_VALUE);
  // Joined before the handle is closed and before asked is read: the second open need not wait for
  // the server, so the connection has to stay up until it has been accepted.
  serving.join();
  CloseHandle(opened);
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

}  // namespace
