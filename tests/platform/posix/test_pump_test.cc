// The test pump is a pump like the others: the pump suite of every platform runs on it.
#include "test_pump.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/contract/pipe_readable.h"
#include "platform/contract/pump_contract.h"

namespace kelvane {
namespace {

using TestPumpSubject = PumpOf<TestPump, PipeReadable>;
INSTANTIATE_TYPED_TEST_SUITE_P(Test, PumpContract, TestPumpSubject);

}  // namespace
}  // namespace kelvane
