// Every kind of name (the report itself, an include, a character table, a
// picture, a data file's template), in every form, through every route that
// reads it (the window, kexsnap, kex2pdf, kexprint, a host of the library),
// against a loopback proxy in every proxy variable that writes down each
// request. The rule, as the README states it: written inside a report or a
// data file, a name is the web's only with a scheme; given on the command
// line or handed to the library, also when its first word could be no
// file's and nothing here has its name. Every name refused the web that is
// shaped like a host's address is said, with how to have it fetched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/LoopbackServer.h"
#include "support/GeneratedNames.h"
#include "support/ProgramRun.h"
#include "ViewerTestSupport.h"

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

enum class Kind { Report, Include, Table, Picture, Template };
enum class Route { Window, Kexsnap, Kex2pdf, Kexprint, Library };

constexpr Route kRoutes[] = {Route::Window, Route::Kexsnap, Route::Kex2pdf, Route::Kexprint, Route::Library};

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Report: return "report";
    case Kind::Include: return "include";
    case Kind::Table: return "table";
    case Kind::Picture: return "picture";
    case Kind::Template: return "template";
  }
  return "";
}

const char* RouteName(Route r) {
  switch (r) {
    case Route::Window: return "the window";
    case Route::Kexsnap: return "kexsnap";
    case Route::Kex2pdf: return "kex2pdf";
    case Route::Kexprint: return "kexprint";
    case Route::Library: return "the library";
  }
  return "";
}

// The file of each kind a name ends in; its first letter starts the name's
// last part, which tells the requests apart in the proxy's log.
const char* Extension(Kind k) {
  switch (k) {
    case Kind::Report: return ".kex";
    case Kind::Include: return ".kex";
    case Kind::Table: return ".cnv";
    case Kind::Picture: return ".bmp";
    case Kind::Template: return ".kex";
  }
  return "";
}

// What stands in a file of the kind that is there.
std::string Content(Kind k) {
  switch (k) {
    case Kind::Report: return "[HEADER]\r\n[DATA]\r\nHere{\\N}\r\n";
    case Kind::Include: return "Included{\\N}\r\n";
    case Kind::Table: return "130=233\r\n";
    case Kind::Picture: return kextest::OnePixelBitmap();
    case Kind::Template: return "[HEADER]\r\n[DATA]\r\nDear @NAME{\\N}\r\n";
  }
  return "";
}

// A name of each form: "{}" stands for its last part, "{dir}" for the test's folder.
struct Form {
  const char* text;
  bool scheme;    // written with one
  bool hostLike;  // its first word could be no file's
  bool here;      // names a file that is there
};
const Form kForms[] = {
    {"www.example.com/{}", false, true, false},
    {"localhost/{}", false, true, false},
    {"localhost:8080/{}", false, true, false},
    {"127.0.0.1/{}", false, true, false},
    {"10.1.2.3:80/{}", false, true, false},
    {"host.example:8080/{}", false, true, false},
    {"[::1]/{}", false, true, false},
    {"http://www.example.com/{}", true, true, false},
    {"HtTp://LocalHost:8080/{}", true, true, false},
    {"ftp://files.example.org/pub/{}", true, true, false},
    {"here/{}", false, false, true},
    {"{dir}/here/{}", false, false, true},
    {"gone/{}", false, false, false},
    {"{dir}/gone/{}", false, false, false},
};

// One route reading names of one form: the report's own, a data file's
// template, or a report's include, table and picture at once.
struct Case {
  Route route;
  std::vector<std::pair<Kind, std::string>> names;
  bool web = false;       // to be asked of the web
  bool hostLike = false;  // refused the web, it says how to have it fetched
  bool here = false;      // names a file that is there
  std::string said;       // what the route said: boxes, standard error, the library's answer
  std::string requested;  // what the proxy was asked while the route read it
  std::string ended;      // how a program ended otherwise than by itself
  bool words = true;      // what it says is checked
};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// A loopback proxy of its own for each program running side by side, so
// what each was asked belongs to one case.
struct Lane {
  explicit Lane(const std::string& log) : log(log), proxy(log) {}
  std::string log;
  kextest::LoopbackProxy proxy;
  size_t running = SIZE_MAX;
  pid_t pid = -1;
  std::chrono::steady_clock::time_point started;
  std::string out, err;
};

struct NameRoutes : kextest::MainWindowParts {
  kextest::LoopbackProxy proxy{dir / "proxy.log"};
  kextest::LoopbackProxy::InThisProcess proxied{proxy};
  kextest::FolderGuard in{dir.path()};
  std::vector<Case> cases;
  int opened = 0, runs = 0;

  NameRoutes() {
    for (const char* sub : {"here", "temp", "out"}) ::mkdir((dir / sub).c_str(), 0700);
    // Where the window's start-up would have made it.
    ::mkdir((ctx.folders.WorkFolder + "/Cache").c_str(), 0700);
  }

  // A work folder of its own for each run: nothing an earlier run fetched
  // stands for a fetch.
  Env ProgramEnv(const Lane& lane) {
    Env env = lane.proxy.Environment();
    env["TEMP"] = dir / ("temp/" + std::to_string(++runs));
    ::mkdir(env["TEMP"]->c_str(), 0700);
    env["PROGRAMDATA"] = dir / "data";
    env["QT_QPA_PLATFORM"] = "offscreen";
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    return env;
  }

  // The file a route opens for a case: the name itself for a report; else
  // a report or data file of ours naming them.
  std::string Opened(const Case& c) {
    const std::string stem = dir / ("out/" + std::to_string(++opened));
    // The picture before the include: what the web answers for an include
    // is a whole report, whose markers begin a page of their own.
    std::string table, picture, include;
    for (const auto& [kind, name] : c.names) {
      switch (kind) {
        case Kind::Report: return name;
        case Kind::Template: return Written(stem + ".kdn", "TEMPLATE=" + name + "\r\n@NAME=Smith\r\nDOIT\r\n");
        case Kind::Table: table = "CONVERSION=" + name + "\r\n"; break;
        case Kind::Include: include = "{COPY=" + name + "}\r\n"; break;
        case Kind::Picture: picture = "{PIC=" + name + ",,,600,600}Text{\\N}\r\n"; break;
      }
    }
    return Written(stem + ".kex",
                   table + "[HEADER]\r\n[DATA]\r\nBefore{\\N}\r\n" + picture + include + "After{\\N}\r\n");
  }
  static std::string Written(const std::string& path, const std::string& text) {
    kextest::WriteFile(path, text);
    return path;
  }

  // The program and its arguments reading case `c`.
  std::pair<std::string, std::vector<std::string>> Program(const Case& c) {
    const std::string opened = Opened(c);
    const std::string out = dir / ("out/run" + std::to_string(++runs));
    switch (c.route) {
      case Route::Kexsnap: return {"kexsnap", {opened, "1", "1", out + ".png"}};
      case Route::Kex2pdf: return {"kex2pdf", {opened, out + ".pdf"}};
      case Route::Kexprint: return {"kexprint", {"#EXPERTMODE|" + opened + "|||1|0|1|1||100||1|0|" + out + ".pdf"}};
      case Route::Library: return {"kexhost", {opened, out + ".pdf"}};
      case Route::Window: break;
    }
    return {};
  }

  // Runs every case: the programs side by side, each with its own proxy,
  // the window here meanwhile with this process's.
  void RunAll() {
    constexpr int kSideBySide = 4;
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < kSideBySide; ++i)
      lanes.push_back(std::make_unique<Lane>(dir / ("proxy" + std::to_string(i) + ".log")));
    for (const auto& lane : lanes) ASSERT_GT(lane->proxy.port(), 0);
    size_t next = 0;
    auto nextProgramCase = [&] {
      while (next < cases.size() && cases[next].route == Route::Window) ++next;
      return next < cases.size() ? next++ : SIZE_MAX;
    };
    // Whether the lane is free, its last case taken in; one that hangs is ended.
    auto finish = [&](Lane& lane) {
      if (lane.running == SIZE_MAX) return true;
      Case& c = cases[lane.running];
      int status = 0;
      if (::waitpid(lane.pid, &status, WNOHANG) != lane.pid) {
        if (std::chrono::steady_clock::now() - lane.started < std::chrono::seconds(kextest::kHangSeconds)) return false;
        ::kill(-lane.pid, SIGKILL);
        ::waitpid(lane.pid, &status, 0);
        c.ended = "hung";
      } else if (WIFSIGNALED(status)) {
        c.ended = "killed by signal " + std::to_string(WTERMSIG(status));
      }
      c.said = kextest::ReadFile(lane.out) + kextest::ReadFile(lane.err);
      c.requested = kextest::ReadFile(lane.log);
      ::unlink(lane.log.c_str());
      lane.running = SIZE_MAX;
      return true;
    };
    auto feed = [&] {
      for (const auto& lane : lanes) {
        if (!finish(*lane)) continue;
        const size_t i = nextProgramCase();
        if (i == SIZE_MAX) continue;
        const auto [program, args] = Program(cases[i]);
        lane->out = lane->log + ".out";
        lane->err = lane->log + ".err";
        lane->pid = kextest::SpawnProgram(program, args, ProgramEnv(*lane), dir.path(), lane->out, lane->err);
        lane->started = std::chrono::steady_clock::now();
        lane->running = lane->pid > 0 ? i : SIZE_MAX;
      }
    };
    feed();
    kex::rpg_01& w = MakeWindow();
    // The report shown before each: one that names nothing, as a report that
    // cannot be opened leaves the window showing it, pictures fetched again.
    const std::string plain = Written(dir / "out/plain.kex", "[HEADER]\r\n[DATA]\r\nPlain{\\N}\r\n");
    for (Case& c : cases) {
      if (c.route != Route::Window) continue;
      w.LoadReport(plain);
      boxes.shown.clear();
      ::unlink((dir / "proxy.log").c_str());
      std::filesystem::remove_all(ctx.folders.WorkFolder + "/Cache");
      ::mkdir((ctx.folders.WorkFolder + "/Cache").c_str(), 0700);
      w.LoadReport(Opened(c));
      for (const auto& b : boxes.shown) c.said += b.text + "\n";
      c.requested = proxy.Requests();
      feed();
    }
    auto busy = [&] {
      return std::any_of(lanes.begin(), lanes.end(), [](const auto& lane) { return lane->running != SIZE_MAX; });
    };
    while (next < cases.size() || busy()) {
      feed();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Every case's requests and words as the rule says; with `leaves`, each
  // name asked of the web is asked by its last part.
  void Check(bool leaves) const {
    const std::string hint = "; to fetch it from the web, write http://";
    for (const Case& c : cases) {
      for (const auto& [kind, written] : c.names) {
        SCOPED_TRACE(std::string(RouteName(c.route)) + ", " + KindName(kind) + " \"" + written + "\"");
        EXPECT_EQ(c.ended, "") << c.said;
        const std::string name = kex::TrimBlanks(written);
        EXPECT_EQ(c.requested.empty(), !c.web) << c.requested << c.said;
        if (c.web && leaves) EXPECT_NE(c.requested.find(name.substr(name.rfind('/')) + "\n"), std::string::npos) << c.requested;
        if (c.web || c.here || !c.words) continue;
        // Refused the web, or missing here: said with the name as written,
        // where the route says such things. The window leaves out an
        // include or a picture it cannot read without a word, and so does
        // paper a missing picture whose name could be no web address.
        const bool paper = c.route != Route::Window && c.route != Route::Kexsnap;
        const bool says = kind == Kind::Picture ? paper && c.hostLike : paper || kind != Kind::Include;
        if (!says) continue;
        EXPECT_NE(c.said.find(c.hostLike ? hint + name : name + ": "), std::string::npos) << c.said;
      }
    }
  }

  // Cases of every route reading `names(kind)`: the report's, the
  // template's, and the include, table and picture in one report.
  template <typename Names>
  void AddCases(Case c, Names names) {
    for (Route route : kRoutes) {
      c.route = route;
      for (const std::vector<Kind>& kinds :
           {std::vector<Kind>{Kind::Report}, {Kind::Template}, {Kind::Include, Kind::Table, Kind::Picture}}) {
        c.names.clear();
        for (Kind kind : kinds) c.names.push_back({kind, names(kind)});
        cases.push_back(c);
      }
    }
  }
};

}  // namespace

TEST(NameRoutes, EveryKindOfNameMeetsOneRuleOnEveryRoute) {
  NameRoutes t;
  ASSERT_GT(t.proxy.port(), 0);
  int n = 0;
  for (const Form& form : kForms) {
    // Given as the report's name, a host's may leave out its scheme; the
    // other kinds are written in a report or a data file.
    Case c{Route::Window, {}, form.scheme, form.hostLike, form.here, {}, {}, {}, true};
    const size_t first = t.cases.size();
    t.AddCases(c, [&](Kind kind) {
      const std::string leaf = "n" + std::to_string(++n) + Extension(kind);
      if (form.here) kextest::WriteFile(t.dir / ("here/" + leaf), Content(kind));
      return Replaced(Replaced(form.text, "{}", leaf), "{dir}", t.dir.path());
    });
    for (size_t i = first; i < t.cases.size(); ++i)
      if (t.cases[i].names[0].first == Kind::Report) t.cases[i].web = form.scheme || form.hostLike;
  }
  t.RunAll();
  t.Check(true);
}

// Generated names of every form (schemes in any letter case, a user and a
// password, ports, IPv6 addresses, percent escapes, backslashes, dots, "~",
// file://) among folders and files with dots, dashes, digits and links,
// through every route: only what the rule makes the web's is asked of it,
// and no program ends otherwise than by itself. Whether a name is the
// web's is read from the README's rule by the generator, not from the code.
// KEX_ADDRESS_SEEDS=FIRST[,COUNT] runs other seeds.
TEST(NameRoutes, GeneratedNamesMeetTheRuleOnEveryRoute) {
  const auto [first, count, chosen] = kextest::SeedsOf("KEX_ADDRESS_SEEDS", 1, 1);
  NameRoutes t;
  ASSERT_GT(t.proxy.port(), 0);
  kextest::MakeNameWorld(t.dir.path());
  for (uint32_t seed = first; seed < first + count; ++seed) {
    std::mt19937 rng(seed);
    for (int n = 0; n < 8; ++n) {
      const kextest::GeneratedName g = kextest::GenerateName(rng);
      Case c{Route::Window, {}, g.reportWeb, false, false, {}, {}, {}, false};
      const size_t from = t.cases.size();
      t.AddCases(c, [&](Kind) { return g.text; });
      for (size_t i = from; i < t.cases.size(); ++i) {
        if (t.cases[i].names[0].first != Kind::Report) continue;
        // The window reads a name without a dot as a report's, ".kex" after it.
        const bool dotless = g.text.find('.') == std::string::npos;
        t.cases[i].web = t.cases[i].route == Route::Window && dotless ? kextest::TypedWeb(g.text + ".kex") : g.typedWeb;
      }
    }
  }
  t.RunAll();
  t.Check(false);
}
