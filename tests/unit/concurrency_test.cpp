// The C ABI from many threads at once, as rustc may call a proc macro from
// parallel front-end threads: every result must equal the one-thread result
// of the same request. CI runs this under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/support.h"

namespace {

struct Input {
  const char* attr;
  const char* item;
};

// Each kind of expansion, and refusals, so that every path runs side by side.
const Input kInputs[] = {
    {"\"avx2\"", "pub fn add<T: Copy>(a: T, _: u8) -> T where T: Default { a }"},
    {"\"avx2,fma\"",
     "impl<'a> Add for &'a V { type Output = V; fn add(self, o: Self) -> Self::Output { *o } }"},
    {"\"sse2\"",
     "pub mod m { pub fn f(x: u32) -> u32 { x } pub struct S; impl S { pub fn g(&self) {} } }"},
    {"\"avx2\", conditional(\"sse4.1\", unix)",
     "mod k { #[for_target_feature(\"avx2\")] fn a() {} #[for_target_feature(\"sse4.1\")] fn b() "
     "{} }"},
    {"avx2", "fn f() {}"},
    {"\"avx2\"", "pub const fn c() {}"},
    {"\"avx2\"", "trait T { fn f(&self) {} }"},
    {"\"avx2\"", "unsafe fn raw(p: *const u8) -> u8 { *p }"},
    // The dispatcher's templates, read once and emitted by every thread.
    {"\"sse2\", \"avx2\", dispatch",
     "pub mod k { pub fn f(x: u32) -> u32 { x } pub fn g<T>(t: T) -> T { t } }"},
};

TEST(Concurrency, EighteenThreadsGetTheOneThreadResults) {
  struct Job {
    uint32_t entry;
    std::vector<uint8_t> request;
    std::vector<uint8_t> expected;
  };
  std::vector<Job> jobs;
  for (uint32_t entry : {tfwrap::test::kFeature, tfwrap::test::kSpecialize})
    for (const Input& in : kInputs) {
      std::vector<uint8_t> req = tfwrap::test::wire_request(in.attr, in.item);
      std::vector<uint8_t> expected = tfwrap::test::call_capi(entry, req);
      ASSERT_FALSE(expected.empty());
      jobs.push_back({entry, std::move(req), std::move(expected)});
    }
  ASSERT_EQ(jobs.size(), 18u);

  std::vector<int> mismatches(jobs.size(), 0);
  std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < jobs.size(); ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < 500; ++round)
        mismatches[t] +=
            tfwrap::test::call_capi(jobs[t].entry, jobs[t].request) != jobs[t].expected;
    });
  for (std::thread& th : threads) th.join();
  for (size_t t = 0; t < jobs.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "job " << t;
}

}  // namespace
