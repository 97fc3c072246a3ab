// Name resolution as a diagnosis reports it. Only names the machine answers
// itself: an IP address, localhost (the hosts file), and a name the resolver
// refuses before it would ask any server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "net/host_resolution.h"

namespace {

using testing::Contains;
using testing::ElementsAre;

// No DNS message can carry a label longer than 63 bytes, so the resolver
// fails without sending anything.
const std::string kNameNoResolverSends = std::string(64, 'x') + ".invalid";

TEST(HostResolution, AddressesOfANameOrOfAnAddress)
{
    EXPECT_THAT(net::ResolveHost("127.0.0.1").addresses, ElementsAre("127.0.0.1"));
    EXPECT_THAT(net::ResolveHost("[::1]").addresses, ElementsAre("::1"));
    const base::HostResolution localhost = net::ResolveHost("localhost");
    EXPECT_EQ(localhost.error, "");
    EXPECT_THAT(localhost.addresses, Contains("127.0.0.1"));
}

TEST(HostResolution, ANameNotFoundGivesTheResolversText)
{
    const base::HostResolution none = net::ResolveHost(kNameNoResolverSends);
    EXPECT_TRUE(none.addresses.empty());
    EXPECT_NE(none.error, "");
}

} // namespace
