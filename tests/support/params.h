// Readable names for the instances of a parameterised test: each row of a
// table of cases carries a `name` (letters, digits and '_' only), and the
// instance is called after it, so a failure says which case it was.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace support {

struct by_name {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};

}  // namespace support
