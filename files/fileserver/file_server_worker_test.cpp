#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/thread_base.h"
#include "files/fileserver/file_server_fixture.h"

namespace {

// An operation that records the order in which operations are performed. It may belong to a
// request (for the urgency rules), depend on another operation, or block until released.
class TestOperation final : public IOverlapped {
public:
  TestOperation(int id, std::vector<int> *performed, FileRequest *request = nullptr,
                const IOverlapped *dependsOn = nullptr)
      : _id(id), _performed(performed), _request(request), _dependsOn(dependsOn) {}

  int32_t GetFileDescriptor() const override { return 0; }
  const RefString *GetFileName() const override { return &_name; }
  RefString GetText() const override { return RefString("test"); }
  FileRequest *GetRequest() const override { return _request; }
  bool DependsOn(const IOverlapped *other) const override {
    return other == this || (_dependsOn != nullptr && other == _dependsOn);
  }
  bool Perform(FilePosition &lastPosition) override {
    (void)lastPosition;
    while (blocked.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (_performed != nullptr)
      _performed->push_back(_id);
    MarkDone();
    return true;
  }

  std::atomic<bool> blocked{false};

private:
  int _id;
  std::vector<int> *_performed;
  Ref<FileRequest> _request;
  const IOverlapped *_dependsOn;
  RefString _name;
};

class FileServerWorker : public filetest::FileServerFixture {
protected:
  // A request of the given priority for the urgency rules (not queued anywhere).
  Ref<FileRequest> RequestOf(int32_t priority) {
    Ref<FileRequest> request = new FileRequest(nullptr);
    request->priority = priority;
    return request;
  }
  std::vector<int> QueueOrder() {
    std::vector<int> order;
    for (IOverlapped *operation : peer.Operations())
      order.push_back(ids.at(operation));
    return order;
  }
  Ref<TestOperation> Submit(int id, bool urgent, FileRequest *request = nullptr,
                            const IOverlapped *dependsOn = nullptr) {
    Ref<TestOperation> operation = new TestOperation(id, &performed, request, dependsOn);
    ids[operation.GetRef()] = id;
    peer.Worker().SubmitOperation(operation, urgent);
    return operation;
  }

  std::vector<int> performed;
  std::map<const IOverlapped *, int> ids;
};

TEST_F(FileServerWorker, UrgentOperationGoesBeforeWhatIsNotTaken) {
  Ref<FileRequest> background = RequestOf(5);
  struct Case {
    const char *name;
    int taken;
    std::vector<int> order;
  } cases[] = {
      {"nothing taken", 0, {4, 1, 2, 3}},
      {"first taken", 1, {1, 4, 2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    performed.clear();
    Submit(1, false, background);
    Submit(2, false, background);
    Submit(3, false, background);
    for (int i = 0; i < c.taken; ++i)
      ASSERT_TRUE(peer.Worker().PerformNext());
    Submit(4, true);
    EXPECT_EQ(QueueOrder(), c.order);
    while (peer.Worker().PerformNext()) {
    }
    EXPECT_EQ(performed, c.order);
    peer.Worker().ProcessCompleted();
  }
}

TEST_F(FileServerWorker, UrgentReadNeverGoesBeforeTheOpenOfItsFile) {
  Ref<FileRequest> background = RequestOf(5);
  Ref<FileRequest> urgent = RequestOf(0);
  Ref<TestOperation> open = Submit(1, false);
  Submit(2, false, background);
  Submit(3, true, urgent, open);
  EXPECT_EQ(QueueOrder(), (std::vector<int>{1, 3, 2}));
  // Behind an urgent operation already queued.
  Submit(4, true, urgent);
  EXPECT_EQ(QueueOrder(), (std::vector<int>{1, 3, 4, 2}));
  while (peer.Worker().PerformNext()) {
  }
  peer.Worker().ProcessCompleted();
}

TEST_F(FileServerWorker, PromotedRequestKeepsItsOrderBehindTheUrgentOnes) {
  Ref<FileRequest> urgent = RequestOf(0);
  Ref<FileRequest> mine = RequestOf(5);
  Ref<FileRequest> other = RequestOf(5);
  Submit(1, false, urgent);
  Submit(2, false, other);
  Submit(3, false, mine);
  Submit(4, false, other);
  Submit(5, false, mine);
  peer.Worker().PromoteRequest(mine);
  EXPECT_EQ(QueueOrder(), (std::vector<int>{1, 3, 5, 2, 4}));
  while (peer.Worker().PerformNext()) {
  }
  peer.Worker().ProcessCompleted();
}

TEST_F(FileServerWorker, CheckIntegrityFindsAForeignOperation) {
  Ref<TestOperation> operation = Submit(1, false);
  EXPECT_TRUE(server.CheckIntegrity());
  FileServerWorkerThread *saved = operation->worker;
  operation->worker = nullptr;
  EXPECT_FALSE(server.CheckIntegrity());
  char expected[64];
  snprintf(expected, sizeof(expected), "Corrupt owner for %p",
           static_cast<void *>(operation.GetRef()));
  EXPECT_EQ(log.Lines(testkit::LogChannel::Report), std::vector<std::string>{expected});
  operation->worker = saved;
  while (peer.Worker().PerformNext()) {
  }
  peer.Worker().ProcessCompleted();
}

TEST_F(FileServerWorker, OpenFileLowersTheNameBelowTheWorkingDirectory) {
  cwd.Dir().Write("data/config.cpp", "class A {};");
  char buffer[32] = {};
  int descriptor = server.OpenFile("Data\\Config.CPP", O_RDONLY, 0);
  ASSERT_NE(descriptor, -1);
  EXPECT_EQ(read(descriptor, buffer, sizeof(buffer) - 1), 11);
  EXPECT_STREQ(buffer, "class A {};");
  close(descriptor);

  // An absolute name is not put below the working directory, and it is the operator's: used as
  // written, up to the first name joined with "\\".
  descriptor = server.OpenFile("/proc/self/cwd/data/config.cpp", O_RDONLY, 0);
  EXPECT_NE(descriptor, -1);
  close(descriptor);
  EXPECT_EQ(server.OpenFile("/proc/self/cwd/Data/Config.cpp", O_RDONLY, 0), -1);
  descriptor = server.OpenFile("/proc/self/cwd\\Data\\Config.CPP", O_RDONLY, 0);
  EXPECT_NE(descriptor, -1);
  close(descriptor);

  EXPECT_EQ(server.OpenFile(std::string(3000, 'a').c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  // The working directory and the name together may not pass the system's limit.
  for (int level = 0; level < 9; ++level) {
    std::string step(250, char('d' + level));
    ASSERT_EQ(mkdir(step.c_str(), 0700), 0);
    ASSERT_EQ(chdir(step.c_str()), 0);
  }
  EXPECT_EQ(server.OpenFile(std::string(1900, 'e').c_str(), O_RDONLY | O_CREAT, 0600), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(FileServerWorker, NewFilesGet0666LessTheUmaskAndOldOnesKeepTheirBits) {
  for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
    SCOPED_TRACE(mask);
    unlink("new.txt");
    mode_t previous = umask(mask);
    int descriptor = server.OpenForWrite("New.TXT");
    umask(previous);
    ASSERT_NE(descriptor, -1);
    close(descriptor);
    struct stat info;
    ASSERT_EQ(stat("new.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~unsigned(mask));
  }
  ASSERT_EQ(chmod("new.txt", 0640), 0);
  int descriptor = server.OpenForAppend("new.txt");
  ASSERT_NE(descriptor, -1);
  close(descriptor);
  struct stat info;
  ASSERT_EQ(stat("new.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  unlink("new.txt");

  descriptor = server.OpenForWrite("Out.TXT");
  ASSERT_NE(descriptor, -1);
  EXPECT_EQ(write(descriptor, "abc", 3), 3);
  close(descriptor);

  descriptor = server.OpenForAppend("out.txt");
  ASSERT_NE(descriptor, -1);
  EXPECT_EQ(write(descriptor, "de", 2), 2);
  close(descriptor);
  EXPECT_EQ(cwd.Dir().Read("out.txt"), "abcde");
  descriptor = server.OpenForWrite("out.txt");
  close(descriptor);
  EXPECT_EQ(cwd.Dir().Read("out.txt"), "");
}

TEST_F(FileServerWorker, CreatePathMakesEveryDirectoryButTheLast) {
  CreatePath("A\\B\\file.txt");
  struct stat info;
  EXPECT_EQ(stat("a/b", &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_NE(stat("a/b/file.txt", &info), 0);
  ASSERT_EQ(mkdir("c:", 0700), 0);
  CreatePath("c:\\x\\y");
  EXPECT_EQ(stat("c:/x", &info), 0);
  EXPECT_NE(stat("c:/x/y", &info), 0);
  CreatePath("plain");
  CreatePath(nullptr);
}

TEST_F(FileServerWorker, FileTimeRequestAnswersTheModificationTime) {
  WriteFile("dated.bin", 10);
  struct utimbuf times = {1234567, 987654321};
  ASSERT_EQ(utime("dated.bin", &times), 0);
  Ref<FileTimeRequest> dated = server.RequestFileTime("Dated.BIN");
  Ref<FileTimeRequest> missing = server.RequestFileTime("missing.bin");
  EXPECT_FALSE(dated->IsDone());
  while (peer.Worker().PerformNext()) {
  }
  EXPECT_TRUE(dated->IsDone());
  EXPECT_EQ(dated->GetTime(), 987654321);
  EXPECT_TRUE(missing->IsDone());
  EXPECT_EQ(missing->GetTime(), 0);
  peer.Worker().ProcessCompleted();
  ReadHandleInfo *handle = server.OpenReadHandle("dated.bin");
  EXPECT_EQ(server.GetFileTime(handle), 987654321);
  server.CloseReadHandle(handle);
}

int64_t ThreadCpuMicroseconds() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return int64_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

class FileServerWorkerConcurrency : public FileServerWorker {
protected:
  FileServerWorkerConcurrency() { server.StartWorker(); }
  MultiThread::RunningThread self;
};

TEST_F(FileServerWorkerConcurrency, WaitForASlowOperationTimesOutWithoutSpinning) {
  Ref<TestOperation> slow = new TestOperation(1, nullptr);
  slow->blocked = true;
  peer.Worker().SubmitOperation(slow, false);
  auto start = std::chrono::steady_clock::now();
  int64_t cpu = ThreadCpuMicroseconds();
  EXPECT_FALSE(peer.Worker().WaitForOperation(slow, 100));
  int64_t used = ThreadCpuMicroseconds() - cpu;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  EXPECT_GE(elapsed, 100);
#if defined(__SANITIZE_THREAD__)
  // Wake-ups are slow under the thread sanitizer.
  EXPECT_LE(elapsed, 250);
#else
  EXPECT_LE(elapsed, 130);
#endif
  EXPECT_LT(used, 10000);

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slow->blocked = false;
  });
  EXPECT_TRUE(peer.Worker().WaitForOperation(slow, -1));
  release.join();
  EXPECT_TRUE(slow->IsDone());
}

TEST_F(FileServerWorkerConcurrency, UrgentOpenOvertakesQueuedReads) {
  Ref<FileRequest> background = RequestOf(5);
  Ref<TestOperation> first = new TestOperation(1, &performed, background);
  first->blocked = true;
  ids[first.GetRef()] = 1;
  peer.Worker().SubmitOperation(first, false);
  // Wait until the worker has taken the first read.
  while (peer.StartedCount() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Submit(2, false, background);
  Submit(3, false, background);
  Ref<TestOperation> open = Submit(4, true);
  first->blocked = false;
  EXPECT_TRUE(peer.Worker().WaitForOperation(open, 0));
  server.WaitForAll();
  EXPECT_EQ(performed, (std::vector<int>{1, 4, 2, 3}));
}

TEST_F(FileServerWorkerConcurrency, OpensRunOnTheWorkerOnlyWhileItIsBusy) {
  WriteFile("idle.bin", 10);
  WriteFile("busy.bin", 10);
  // Idle worker: the caller opens the file itself; the finished open joins the queue.
  ReadHandleInfo *idle = server.OpenReadHandle("idle.bin");
  EXPECT_TRUE(server.CheckReadHandle(idle));
  EXPECT_EQ(peer.Operations().size(), 1u);
  EXPECT_EQ(peer.CompletedCount(), 1);
  server.Update();

  // Busy worker: the open is queued as urgent and waited for.
  Ref<TestOperation> slow = new TestOperation(1, nullptr);
  slow->blocked = true;
  peer.Worker().SubmitOperation(slow, false);
  while (peer.StartedCount() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The open must come back only after the slow operation was let go.
  std::atomic<bool> released{false};
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
    slow->blocked = false;
  });
  ReadHandleInfo *busy = server.OpenReadHandle("busy.bin");
  const bool openWaited = released.load();
  release.join();
  EXPECT_TRUE(server.CheckReadHandle(busy));
  EXPECT_TRUE(openWaited);
  server.CloseReadHandle(idle);
  server.CloseReadHandle(busy);
  server.WaitForAll();
}

// An operation that counts how often it is performed.
class CountingOperation final : public IOverlapped {
public:
  int32_t GetFileDescriptor() const override { return 0; }
  const RefString *GetFileName() const override { return &_name; }
  RefString GetText() const override { return RefString("count"); }
  bool Perform(FilePosition &lastPosition) override {
    (void)lastPosition;
    performs.fetch_add(1);
    MarkDone();
    return true;
  }
  std::atomic<int> performs{0};

private:
  RefString _name;
};

TEST_F(FileServerWorkerConcurrency, WaiterPerformsOnlyTheNextOperationOfAnIdleWorker) {
  // Busy worker: neither the operation it is performing nor one behind it is taken over.
  Ref<TestOperation> slow = new TestOperation(1, nullptr);
  slow->blocked = true;
  peer.Worker().SubmitOperation(slow, false);
  while (peer.StartedCount() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Ref<CountingOperation> second = new CountingOperation();
  Ref<CountingOperation> third = new CountingOperation();
  peer.Worker().SubmitOperation(second, false);
  peer.Worker().SubmitOperation(third, false);
  EXPECT_FALSE(peer.Worker().PerformIfNext(slow));
  EXPECT_FALSE(peer.Worker().PerformIfNext(second));
  EXPECT_FALSE(peer.Worker().PerformIfNext(third));
  slow->blocked = false;
  EXPECT_TRUE(peer.Worker().WaitForOperation(third, 0));
  server.WaitForAll();
  EXPECT_EQ(second->performs.load(), 1);
  EXPECT_EQ(third->performs.load(), 1);

  // Idle worker: the waiter and the worker race for each operation; whoever takes it, it runs
  // once, and the worker's unit for an operation taken over does not upset later ones.
  int takenOver = 0;
  for (int i = 0; i < 200; ++i) {
    Ref<CountingOperation> operation = new CountingOperation();
    peer.Worker().SubmitOperation(operation, i % 2 == 0);
    if (peer.Worker().PerformIfNext(operation))
      ++takenOver;
    EXPECT_TRUE(peer.Worker().WaitForOperation(operation, 0));
    peer.Worker().ProcessCompleted();
    ASSERT_EQ(operation->performs.load(), 1) << "operation " << i;
  }
  server.WaitForAll();
  EXPECT_EQ(peer.Operations().size(), 0u);
  EXPECT_EQ(peer.StartedCount(), 0);
  RecordProperty("takenOver", takenOver);
}

} // namespace
