/*
 * Answers name-service requests from maps held in memory. A ScriptServer runs Serve on a thread of
 * its own for each connection: it sends the greeting, then notes each request before Answer works
 * out the reply, so a test that has seen a reply also finds its request in Requests. Tests change
 * the greeting, the caller address and the records from their own thread, and one mutex guards
 * this state against the connection threads.
 */
#pragma once
// A stand-in for the name service outside the suite, on 127.0.0.1: it speaks the
// client's side of the protocol (greeting, GET, GET name, SET, SET ... STOP, REG) and
// keeps its records in memory. Every caller is taken to come from one public address.
#include "script_server.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellixtest {

class NameServiceStub {
public:
    explicit NameServiceStub(std::string domain = "names.test") : domain_(std::move(domain))
    {
        // Created in the constructor body because its accept thread starts at once and the scripts
        // use the other members, which are initialised by then.
        server_ = std::make_unique<ScriptServer>([this](ScriptConnection& c) { Serve(c); });
    }

    std::string host() const { return server_->host(); }
    // The requests received, in order.
    std::vector<std::string> Requests() { return server_->Notes(); }
    // Counts by how a request starts: "GET" takes in both the bare GET and "GET name", and "SET"
    // also counts a SET that ends in STOP.
    std::size_t Count(const std::string& prefix)
    {
        std::size_t n = 0;
        for (const std::string& r : Requests())
            n += r.rfind(prefix, 0) == 0;
        return n;
    }
    // Serve reads the greeting once per connection, so a change reaches only connections that have
    // not been greeted yet.
    void SetGreeting(const std::string& greeting) { Locked([&] { greeting_ = greeting; }); }
    void SetCallerAddress(const std::string& address) { Locked([&] { caller_ = address; }); }
    // An answer given to every SET in place of the registered address.
    void SetSetAnswer(const std::string& answer) { Locked([&] { setAnswer_ = answer; }); }
    // Sets no password, so the first SET of such a name is accepted with whatever password it
    // brings.
    void Put(const std::string& name, const std::string& address) { Locked([&] { records_[name] = address; }); }
    std::optional<std::string> Record(const std::string& name)
    {
        std::lock_guard g(lock_);
        auto it = records_.find(name);
        return it == records_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

private:
    // The mutex is not recursive: f must not call Locked, Record or Answer.
    template <class F>
    void Locked(F f)
    {
        std::lock_guard g(lock_);
        f();
    }
    static std::vector<std::string> Words(const std::string& text)
    {
        std::vector<std::string> words;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find(' ', at);
            if (end == std::string::npos)
                end = text.size();
            // Runs of spaces give no empty words, so the word counts tested in Answer hold.
            if (end > at)
                words.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return words;
    }
    void Serve(ScriptConnection& c)
    {
        std::string greeting;
        Locked([&] { greeting = greeting_; });
        if (!c.SendText(greeting))
            return;
        for (;;) {
            std::string request = c.Get();
            // Get puts "<closed>" before any partial text, hence the prefix test; an unterminated
            // request is never noted.
            if (request.rfind("<closed>", 0) == 0)
                return;
            server_->Note(request);
            c.SendText(Answer(Words(request)));
        }
    }
    std::string Answer(const std::vector<std::string>& w)
    {
        std::lock_guard g(lock_);
        if (w.size() == 1 && w[0] == "GET")
            return caller_;
        // Looks with count first, since operator[] alone would insert an empty record for an
        // unknown name.
        if (w.size() == 2 && w[0] == "GET")
            return records_.count(w[1]) ? records_[w[1]] : "ERROR NOTFOUND";
        if (w.size() >= 3 && w[0] == "SET") {
            bool known = passwords_.count(w[1]);
            if (known && passwords_[w[1]] != w[2])
                return "ERROR PASSWORD";
            if (w.size() == 4 && w[3] == "STOP") {
                // Only the address goes. The password stays, so a later SET of the name must still
                // match it.
                records_.erase(w[1]);
                return "SUCCESS";
            }
            // Comes before the maps are written, so a SET answered this way leaves neither
            // password nor record.
            if (setAnswer_)
                return *setAnswer_;
            passwords_[w[1]] = w[2];
            records_[w[1]] = caller_;
            return caller_;
        }
        if (w.size() == 4 && w[0] == "REG") {
            // The second word is ignored: "REG x home pw" gives home.ms1.names.test with the
            // default domain. No address is stored, so a GET finds nothing until a SET.
            std::string name = w[2] + ".ms1." + domain_;
            if (passwords_.count(name))
                return "ERROR EXIST";
            passwords_[name] = w[3];
            return name;
        }
        return "ERROR COMMAND";
    }

    std::string domain_;
    std::mutex lock_;
    std::string greeting_ = "PELLIXNS READY";
    std::string caller_ = "203.0.113.7";
    std::optional<std::string> setAnswer_;
    std::map<std::string, std::string> records_;
    std::map<std::string, std::string> passwords_;
    std::unique_ptr<ScriptServer> server_;   // last: its threads use the members above
};

} // namespace pellixtest
