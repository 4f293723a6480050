// An application for tests: records every text the workflow shows and
// answers each question from a queue (OK/Yes when the queue is empty).
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/app_services.h"

namespace vqtest {

struct ScriptedApp : vq::AppServices {
    struct Shown {
        std::string kind, text, title;
    };
    std::vector<Shown> shown;
    std::vector<std::string> status;
    std::deque<int> answers;
    std::vector<std::pair<int, int>> menu;  // SetMenuItem calls in order
    std::vector<std::string> windows;       // files given to ShowNewWindow
    std::deque<std::string> files;          // answers of the file dialogs ("" when empty)
    std::vector<std::string> dialogs;       // the folders the file dialogs started in
    std::vector<std::string> opened;        // "html:FILE" and "text:FILE" shown

    int next(int dflt) {
        if (answers.empty()) return dflt;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void SetTitle(const std::string& t) override { shown.push_back({"title", t, ""}); }
    void SetStatusMessage(const std::string& t) override { status.push_back(t); }
    void SetMenuItem(int item, int choice) override { menu.emplace_back(item, choice); }
    void ShowNewWindow(const std::string& file, bool) override { windows.push_back(file); }
    void ShowNewHTML(const std::string& file) override { opened.push_back("html:" + file); }
    void ShowNewNodepad(const std::string& file) override { opened.push_back("text:" + file); }
    void ShowNewDownload(const std::string& file, bool) override { opened.push_back("download:" + file); }
    std::string ChooseFile(const std::string&, const std::string& folder, const std::string&,
                           const std::string&) override {
        dialogs.push_back(folder);
        if (files.empty()) return "";
        std::string f = files.front();
        files.pop_front();
        return f;
    }
    int ShowMessageBox(const std::string& text, const std::string& title, int type) override {
        shown.push_back({"box", text, title});
        return next(type == vq::MB_TYPE_YES_NO ? vq::ANSWER_YES : vq::ANSWER_OK);
    }
    int ShowConfirmationDialog(const std::string& text) override {
        shown.push_back({"confirm", text, ""});
        return next(vq::ANSWER_YES);
    }
    int ShowProcessDialog(const std::string& text) override {
        shown.push_back({"result", text, ""});
        return next(vq::ANSWER_OK);
    }
    std::vector<std::string> kinds() const {
        std::vector<std::string> k;
        for (const auto& s : shown) k.push_back(s.kind);
        return k;
    }
};

}  // namespace vqtest
