// SPDX-License-Identifier: MIT
// Proof that a sanitizer build checks what tools/run-sanitizers promises:
// a misaligned access and a read past a heap block end the program with a
// report. In a build without the sanitizer the tests are skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(__has_feature)
#if __has_feature(undefined_behavior_sanitizer)
#define OSTRAXI_TEST_UBSAN 1
#endif
#if __has_feature(address_sanitizer)
#define OSTRAXI_TEST_ASAN 1
#endif
#endif

// Kept out of the optimiser's sight, so that the access really happens.
volatile size_t offset_one = 1;

[[maybe_unused]] uint32_t misaligned_read()
{
    alignas(8) static unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    return *reinterpret_cast<const uint32_t*>(bytes + offset_one);
}

[[maybe_unused]] unsigned char read_past_block()
{
    auto* block = static_cast<unsigned char*>(std::malloc(8));
    std::memset(block, 0, 8);
    const unsigned char value = block[7 + offset_one];
    std::free(block);
    return value;
}

TEST(SanitizerBuild, MisalignedAccessIsReported)
{
#ifdef OSTRAXI_TEST_UBSAN
    EXPECT_DEATH(misaligned_read(), "misaligned address");
#else
    GTEST_SKIP() << "not built with UndefinedBehaviorSanitizer";
#endif
}

TEST(SanitizerBuild, ReadPastAHeapBlockIsReported)
{
#ifdef OSTRAXI_TEST_ASAN
    EXPECT_DEATH(read_past_block(), "heap-buffer-overflow");
#else
    GTEST_SKIP() << "not built with AddressSanitizer";
#endif
}

}  // namespace
