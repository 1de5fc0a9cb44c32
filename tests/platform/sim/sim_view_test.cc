// The simulated view keeps what the core sets as every view keeps it, so that the core's
// tests read back what a window would hold.
#include "platform/sim/sim_view.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/contract/view_contract.h"

namespace kelvane {
namespace {

struct SimViewSubject {
  std::string Unavailable() const { return ""; }
  SimView view;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, ViewContract, SimViewSubject);

}  // namespace
}  // namespace kelvane
