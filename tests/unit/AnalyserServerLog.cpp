// SPDX-License-Identifier: GPL-3.0-or-later
// PipeWire's log of the cycles its graph did not finish: a hole in the
// sound where a client that plays into the sink was too slow, or the graph
// itself; none where only the recorders were, or where another driver's
// graph was late.
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/ServerLog.h"

namespace {

// As pipewire 0.3.65 logs them with its nodes at debug level.
constexpr char Log[] =
    R"([I][13500.100000] pw.node      | [     impl-node.c: 1882 pw_impl_node_destroy()] (node-44) destroy
[D][13501.250000] pw.node      | [     impl-node.c: 1678 node_ready()] (keyer-43) graph not finished: state:0x7f quantum:1024 pending 2/5
[D][13501.250010] pw.node      | [     impl-node.c: 1063 dump_states()] (keying recorder-45) state:0x7f pending:0/2 status:finished sync:0
[I][13501.250020] pw.node      | [     impl-node.c: 1058 dump_states()] (Morse Keyer-47) client too slow! rate:1024/48000 pos:73728 status:triggered
[I][13501.250030] pw.node      | [     impl-node.c: 1058 dump_states()] (keying recorder-48) client too slow! rate:1024/48000 pos:73728 status:triggered
[D][13502.500000] pw.node      | [     impl-node.c: 1678 node_ready()] (keyer-43) graph not finished: state:0x7f quantum:1024 pending 1/6
[I][13502.500010] pw.node      | [     impl-node.c: 1058 dump_states()] (keying recorder-48) client too slow! rate:1024/48000 pos:147712 status:triggered
[I][13502.500020] pw.node      | [     impl-node.c: 1058 dump_states()] (pw-record-46) client too slow! rate:1024/48000 pos:147712 status:triggered
[D][13503.750000] pw.node      | [     impl-node.c: 1678 node_ready()] (Dummy-Driver-28) graph not finished: state:0x7f quantum:1024 pending 1/2
[I][13503.750010] pw.node      | [     impl-node.c: 1058 dump_states()] (pacat-50) client too slow! rate:1024/48000 pos:1024 status:triggered
[D][13504.000000] pw.node      | [     impl-node.c: 1678 node_ready()] (keyer-43) graph not finished: state:0x7f quantum:256 pending 2/6
[D][13505.125000] pw.node      | [     impl-node.c: 1678 node_ready()] (keyer-43) graph not finished: state:0x7f quantum:1024 pending 2/5
[I][13505.125010] pw.node      | [     impl-node.c: 1058 dump_states()] (parecord-49) client too slow! rate:1024/48000 pos:9216 status:triggered
[I][13505.125020] pw.node      | [     impl-node.c: 1058 dump_states()] (pacat-50) client too slow! rate:1024/48000 pos:9216 status:triggered
)";

TEST(ServerLog, HolesAreThoseOfClientsPlayingIntoTheSinkOrOfTheGraph) {
    std::istringstream in(Log);
    const std::vector<double> xruns = audio_tools::SinkXrunsNs(in);
    // The player too slow, beside a recorder; the graph itself; a player
    // beside the recorder that records it by the protocol.
    const std::vector<double> expected = {13501.25e9, 13504.0e9, 13505.125e9};
    ASSERT_EQ(xruns.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(xruns[k], expected[k], 1e3) << k;
}

} // namespace
