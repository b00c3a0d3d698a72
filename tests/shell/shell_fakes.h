#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/http.h"
#include "platform/shell.h"

namespace orvane::test {

// A shell that opens nothing and remembers what it was asked to open.
class RecordingShell final : public Shell {
  public:
    bool openUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    bool startDetached(const std::string& program, const std::vector<std::string>&) override {
        started.push_back(program);
        return true;
    }
    bool hasProgram(const std::string&) const override { return false; }

    std::vector<std::string> opened;
    std::vector<std::string> started;
};

// Message boxes answered from a script, remembered with their buttons, icon
// and title.
class AnsweringDialogs final : public Dialogs {
  public:
    struct Box {
        std::string text;
        MessageButtons buttons;
        MessageIcon icon;
        std::string title;
        friend bool operator==(const Box&, const Box&) = default;
    };

    MessageResult messageBox(const std::string& text, MessageButtons buttons, MessageIcon icon,
                             const std::string& title) override {
        boxes.push_back({text, buttons, icon, title});
        if (buttons == MessageButtons::Ok) return MessageResult::Ok;
        if (answers.empty()) return MessageResult::No;
        const MessageResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string openFile(const FileFilter&, const std::string&, const std::string&) override {
        return {};
    }
    std::string saveFile(const std::vector<FileFilter>&, const std::string&, const std::string&,
                         const std::string&) override {
        return {};
    }

    std::deque<MessageResult> answers;  // for Yes/No questions; No when none is left
    std::vector<Box> boxes;
};

// An HTTP client that answers every request with one body, without a network.
class CannedHttp final : public Http {
  public:
    explicit CannedHttp(std::string body) : body_(std::move(body)) {}
    HttpResponse get(const HttpRequest& request) override {
        requests.push_back(request);
        if (whileFetching) whileFetching();
        HttpResponse r;
        r.ok = true;
        r.status = 200;
        r.body = body_;
        return r;
    }
    std::vector<HttpRequest> requests;
    std::function<void()> whileFetching;

  private:
    std::string body_;
};

}  // namespace orvane::test
