#pragma once

// Included by tests that compare user-visible messages: they are compared in English.

#include "Localization/L10n.h"

#include <gtest/gtest.h>

namespace pelmot::test {

class EnglishTexts : public ::testing::Environment {
public:
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }
};

// Registered once per test program, however many files include this.
inline const auto* const englishTexts = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

} // namespace pelmot::test
