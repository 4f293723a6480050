// A scratch configuration database for the editor models, with helpers to
// add rows directly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/db_backend.h"
#include "config/vqsql.h"

// Gives a test its own database backend and passes SQL straight to the configuration connection,
// so stored rows can be prepared and checked without going through the editor under test.
class EditorDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<vqtest::DbBackend>();
        std::string ignored;
        // Taken and dropped before the test body, so a failure noted earlier is not counted here.
        takeConnectionFailure(ignored);
    }
    void exec(const std::string& sql, const std::vector<vq::db::Param>& params = {}) {
        vq::db::execute(*db->config(), sql, params);
    }
    vq::db::Rows rows(const std::string& sql, const std::vector<vq::db::Param>& params = {}) {
        return vq::db::query(*db->config(), sql, params);
    }
    bool connectionFailureNoted() {
        std::string box;
        return takeConnectionFailure(box);
    }

    std::unique_ptr<vqtest::DbBackend> db;
};
