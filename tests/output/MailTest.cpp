/*
 * Checks mailing a report without a mail server. Shell scripts take the place of the mail program
 * and the PDF converter and write their arguments to files, which the tests read back after each
 * send. Report text, subject and titles go in as single-byte text, while file names and arguments
 * are expected in UTF-8, so the byte F1 must come out as C3 B1. Attachment naming and message
 * composing are called directly, and Python's email package reads the composed message back.
 */
#include <gtest/gtest.h>

#include "document/PackFile.h"
#include "output/MailMessage.h"
#include "output/OutputFixture.h"
#include "output/SendByMail.h"

using namespace kex;
using kextest::OutputFixture;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

const std::string kReport = "REPORT_TITLE=Ventas a\xF1o\r\nPAGELENGTH=3000\r\n[HEADER]\r\n[DATA]\r\nLine\r\n";

// Gives one entry per recorded argument, relying on the script ending each with a newline; text
// after the last newline is dropped.
std::vector<std::string> ArgLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : ReadFile(path)) {
    if (c == '\n') lines.push_back(line), line.clear();
    else line += c;
  }
  return lines;
}

// The base is built first, so `dir` is ready when `mailer` is set. Each run of the script
// overwrites `<mailer>.args`, so that file tells of the latest send only.
struct MailFixture : OutputFixture {
  MailOptions options;
  std::string mailer = dir / "mailer";
  explicit MailFixture(const std::string& report = kReport) {
    EXPECT_TRUE(Load("ventas.kex", report)) << LastBox();
    kextest::WriteScript(mailer, "printf '%s\\n' \"$@\" > \"$0.args\"\n");
    options.MailProgram = mailer;
    options.Subject = "Ventas a\xF1o";
    options.MessageText = "See the report.";
    options.MessageTextPdf = "See the PDF.";
  }
  // The script records its arguments beside itself and writes a tiny PDF to its second argument.
  // The loader's flag is set by hand because the report was loaded before the script existed.
  void AddConverter() {
    kextest::WriteScript(folders.ProgramFolder + "/kex2pdf",
                         "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\nprintf '%%PDF-1.4\\n' > \"$2\"\n");
    loader.PdfConverterFound = true;
  }
};

}  // namespace

TEST(MailAttachment, NamesFromTheTitleOrTheAddress) {
  kextest::TempDir dir;
  WriteFile(dir / "june.kex", "x");
  WriteFile(dir / "M\xC3\xA4rz.kex", "x");
  // Characters such as `/`, `:`, `.` and `*` in a title become dashes, so "Sales 3/2024:
  // Q1.final*" gives "Sales 3-2024- Q1-final-". A title equal to the address shrinks to its file
  // name, dashed the same way. With no title the pack keeps the file name as it is, and only the
  // PDF name turns "june.kex" into "june-kex".
  struct Case {
    std::string title, address, pack, pdf;
  } cases[] = {
      {dir / "june.kex", dir / "june.kex", "/w/june-kex.kex", "/w/june-kex.pdf"},
      {"", "/r/june.kex", "/w/june.kex", "/w/june-kex.pdf"},
      {"", "http://h/r/list.kex", "/w/list.kex", "/w/list-kex.pdf"},
      {"Sales 3/2024: Q1.final*", "/r/x.kex", "/w/Sales 3-2024- Q1-final-.kex", "/w/Sales 3-2024- Q1-final-.pdf"},
      {"A\xF1o", "/r/x.kex", "/w/A\xC3\xB1o.kex", "/w/A\xC3\xB1o.pdf"},
      // A file name keeps the file system's bytes.
      {"", "/r/M\xC3\xA4rz.kex", "/w/M\xC3\xA4rz.kex", "/w/M\xC3\xA4rz-kex.pdf"},
      {dir / "M\xC3\xA4rz.kex", dir / "M\xC3\xA4rz.kex", "/w/M\xC3\xA4rz-kex.kex", "/w/M\xC3\xA4rz-kex.pdf"},
  };
  for (const auto& c : cases) {
    MailAttachmentNames n = MailAttachmentPaths("/w", c.title, c.address);
    EXPECT_EQ(n.Pack, c.pack) << c.title;
    EXPECT_EQ(n.Pdf, c.pdf) << c.title;
  }
}

TEST(SendByMail, APackHandedToTheMailProgram) {
  MailFixture f;
  std::string attached;
  // The empty entry and "-attach" must vanish from the list: the mail program would take an
  // address with a leading dash for an option.
  ASSERT_EQ(SendReportByMail(f.ctx, f.state, "a@x.com, b@y.com,-attach,,c@z", f.options, &attached),
            OutputStatus::Done)
      << f.LastBox();
  const std::string pack = f.folders.WorkFolder + "/Ventas a\xC3\xB1o.kex";
  EXPECT_EQ(attached, pack);
  EXPECT_EQ(IsPackFile(pack), kIsPackFile);
  EXPECT_EQ(f.marks.packed, 0);  // the mail's pack is no save of the marks
  EXPECT_EQ(ArgLines(f.mailer + ".args"),
            (std::vector<std::string>{"--utf8", "--subject", "Ventas a\xC3\xB1o", "--body", "See the report.",
                                      "--attach", pack, "a@x.com", "b@y.com", "c@z"}));
  EXPECT_FALSE(f.state.MailInProgress);
  // No text set: a single blank; no recipients: none.
  f.options.MessageText = "  ";
  ASSERT_EQ(SendReportByMail(f.ctx, f.state, "", f.options), OutputStatus::Done);
  EXPECT_EQ(ArgLines(f.mailer + ".args"),
            (std::vector<std::string>{"--utf8", "--subject", "Ventas a\xC3\xB1o", "--body", " ", "--attach", pack}));
}

TEST(SendByMail, APdfWhenTheConverterIsThere) {
  MailFixture f;
  f.options.MailAsPdf = "Y";
  // No converter: the pack goes, never a PDF that was not made.
  std::string attached;
  ASSERT_EQ(SendReportByMail(f.ctx, f.state, "a@x.com", f.options, &attached), OutputStatus::Done);
  EXPECT_TRUE(attached.ends_with(".kex"));

  f.AddConverter();
  // Taken as a baseline, so the check below counts only what the PDF mail does.
  const int packedBefore = f.marks.packed;
  ASSERT_EQ(SendReportByMail(f.ctx, f.state, "a@x.com", f.options, &attached), OutputStatus::Done) << f.LastBox();
  const std::string pdf = f.folders.WorkFolder + "/Ventas a\xC3\xB1o.pdf";
  EXPECT_EQ(attached, pdf);
  // This content can come only from the converter script, so the PDF path was its second argument.
  EXPECT_EQ(ReadFile(pdf), "%PDF-1.4\n");
  EXPECT_EQ(f.marks.packed, packedBefore);  // no marks changed: made from the report file
  std::vector<std::string> converter = ArgLines(f.folders.ProgramFolder + "/args.txt");
  ASSERT_EQ(converter.size(), 4u);
  EXPECT_EQ(converter[0], f.loader.CurrentReportFile);
  EXPECT_EQ(converter[2], "-V~");
  EXPECT_EQ(converter[3], "--pictures=" + f.dir.path() + "/");
  // Index 4 is the value after "--body": --utf8, --subject, its text, --body, then the body.
  EXPECT_EQ(ArgLines(f.mailer + ".args")[4], "See the PDF.");

  // Changed marks: the pack first, and the PDF made from it.
  f.marks.changed = true;
  ASSERT_EQ(SendReportByMail(f.ctx, f.state, "a@x.com", f.options), OutputStatus::Done);
  // The marks are not in the report file, so the converter's source changes from that file to the
  // pack.
  EXPECT_EQ(ArgLines(f.folders.ProgramFolder + "/args.txt")[0], f.folders.WorkFolder + "/Ventas a\xC3\xB1o.kex");
  // MarkPacked would have cleared this; mailing must leave the marks still to be saved.
  EXPECT_TRUE(f.marks.changed);
}

TEST(SendByMail, RefusalsAndFailures) {
  MailFixture f("SEND_ALLOWED=N\r\n" + kReport);
  EXPECT_EQ(SendReportByMail(f.ctx, f.state, "a@x.com", f.options), OutputStatus::NotAllowed);
  EXPECT_EQ(f.LastBox(), "<490>");
  // The script creates this file whenever it runs, so its absence shows the mail program was not
  // started.
  EXPECT_FALSE(kextest::Exists(f.mailer + ".args"));

  MailFixture g;
  std::string many;
  // Builds 201 entries with 200 commas between them.
  for (int i = 0; i < 201; ++i) many += (i ? "," : "") + std::string("r@x");
  EXPECT_EQ(SendReportByMail(g.ctx, g.state, many, g.options), OutputStatus::Failed);
  EXPECT_EQ(g.LastBox(), "<317>");
  EXPECT_EQ(g.boxes.shown.back().title, "<0>");
  EXPECT_FALSE(kextest::Exists(g.mailer + ".args"));

  // Replaces the script at the same path, so the options still point to it.
  kextest::WriteScript(g.mailer, "exit 4\n");
  EXPECT_EQ(SendReportByMail(g.ctx, g.state, "a@x.com", g.options), OutputStatus::Failed);
  EXPECT_EQ(g.LastBox(), "<288> " + g.mailer + ": exit status 4");

  g.options.MailProgram = g.dir / "no-such-mailer";
  // Getting Failed here, not Declined, also shows that the failed send before it cleared
  // MailInProgress.
  EXPECT_EQ(SendReportByMail(g.ctx, g.state, "a@x.com", g.options), OutputStatus::Failed);
  EXPECT_TRUE(g.LastBox().starts_with("<317> ")) << g.LastBox();

  g.state.MailInProgress = true;
  EXPECT_EQ(SendReportByMail(g.ctx, g.state, "a@x.com", g.options), OutputStatus::Declined);
  // The flag belongs to the send already running; if the declined one cleared it, another could
  // start beside it.
  EXPECT_TRUE(g.state.MailInProgress);
}

TEST(MailMessage, ComposedMessageReadsBackWithPythonsEmailPackage) {
  kextest::TempDir dir;
  std::string attachment;
  // Covers all byte values, NUL and line ends included: three full rounds of 256, then 0 to 231.
  for (int i = 0; i < 1000; ++i) attachment += static_cast<char>(i % 256);
  WriteFile(dir / "a.data", attachment);
  MailMessage m;
  m.FromName = "Ann \"A\" Lee";
  m.FromAddress = "ann@example.com";
  m.To = {"office@example.com", "Bob <bob@example.com>"};
  // The line break must not start a Bcc header. CR and LF each become a blank, hence the two
  // blanks in the expected subject and the null for Bcc.
  m.Subject = "Ventas a\xF1o\r\nBcc: evil@example.com";
  // A line with a lone dot must survive, bare LF reads back as CR LF, and the byte 80 is the euro
  // sign in Windows-1252, E2 82 AC in UTF-8.
  m.Body = "Line one\n.\nLine \x80 three";
  m.Attachments = {{dir / "a.data", "job 1.data"}};
  std::string mime, error;
  ASSERT_TRUE(ComposeMimeMessage(m, MailDate(0), "id-1@example.com", mime, error)) << error;
  WriteFile(dir / "m.eml", mime);
  // Only standard output is compared, so a Python error leaves it short and fails the check.
  EXPECT_EQ(kextest::RunPython(
                "import email, email.policy, json, sys\n"
                "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                "a = next(m.iter_attachments())\n"
                "print(json.dumps([m['From'].addresses[0].display_name, str(m['To']), str(m['Subject']),\n"
                "    m['Bcc'], m['Date'], m.get_body().get_content(), a.get_filename(),\n"
                "    a.get_payload(decode=True) == open(sys.argv[2], 'rb').read()], ensure_ascii=False))\n",
                {dir / "m.eml", dir / "a.data"}),
            "[\"Ann \\\"A\\\" Lee\", \"office@example.com, Bob <bob@example.com>\", "
            "\"Ventas a\xC3\xB1o  Bcc: evil@example.com\", null, \"Thu, 01 Jan 1970 00:00:00 +0000\", "
            "\"Line one\\r\\n.\\r\\nLine \xE2\x82\xAC three\", \"job 1.data\", true]\n");

  // The part in angle brackets is taken without the blanks around it; an address with a blank
  // inside or an unclosed bracket gives an empty string.
  EXPECT_EQ(EnvelopeAddress(" Bob <bob@example.com> "), "bob@example.com");
  EXPECT_EQ(EnvelopeAddress("a b@example.com"), "");
  EXPECT_EQ(EnvelopeAddress("<open@example.com"), "");
  EXPECT_TRUE(IsLoopbackServer("smtp://127.0.0.1:2525"));
  EXPECT_TRUE(IsLoopbackServer("smtp://LOCALHOST"));
  EXPECT_FALSE(IsLoopbackServer("smtps://mail.example.com:465"));
  m.Attachments = {{dir / "missing", "x"}};
  // An attachment that cannot be read fails the whole message instead of being left out.
  EXPECT_FALSE(ComposeMimeMessage(m, MailDate(0), "id", mime, error));
}
