/*
 * Turns a mail's fields and files into text that can travel: a complete MIME message, or an
 * argument list for the desktop's mail program. ComposeMimeMessage reads the attachments and
 * builds the message in one string, the form SendOverSmtp takes; libcurl then fetches it piece by
 * piece through ReadUpload. The MIME path keeps the Windows-1252 bytes and labels them so, while
 * the desktop path converts its texts to UTF-8. Apart from a random engine per thread, no state is
 * kept between calls.
 */
#include "output/MailMessage.h"

#include <cstring>
#include <random>

#include "common/TextFile.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/Downloader.h"

namespace kex {

namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F (0: not assigned).
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr size_t kBase64LineLength = 76;
constexpr size_t kMaxPlainLineLength = 998;

// The cast matters: where char is signed, bytes from 0x80 up are negative and would pass the
// comparison. Control characters count as ASCII here.
bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Every three bytes become four characters of six bits each. With `lineLength` 0 the result is one
// unbroken string; otherwise each line, the last one too, ends with CR LF. Empty data gives an
// empty string.
std::string Base64(std::string_view data, size_t lineLength) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(data.size() * 4 / 3 + data.size() / 50 + 8);
  size_t column = 0;
  auto put = [&](char c) {
    out += c;
    if (lineLength && ++column == lineLength) {
      out += "\r\n";
      column = 0;
    }
  };
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const uint32_t v = (uint32_t(uint8_t(data[i])) << 16) | (uint32_t(uint8_t(data[i + 1])) << 8) | uint8_t(data[i + 2]);
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  // One or two bytes are left over. For the single byte 0x4D, v is 0x4D0000, the first two groups
  // are 19 and 16, and the output is "TQ==".
  if (i < data.size()) {
    uint32_t v = uint32_t(uint8_t(data[i])) << 16;
    if (i + 1 < data.size()) v |= uint32_t(uint8_t(data[i + 1])) << 8;
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=');
    put('=');
  }
  // A last line that is exactly full already got its break from `put`: 57 bytes make 76
  // characters, column is back at 0, and no empty line is added.
  if (lineLength && column != 0) out += "\r\n";
  return out;
}

// One line of a header value: line breaks would start a new header.
std::string HeaderText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// A header value, as an encoded word when it is not plain ASCII.
std::string EncodedHeader(std::string_view text) {
  const std::string line = HeaderText(text);
  if (IsAscii(line)) return line;
  // Length 0 keeps Base64 from putting a CR LF inside the encoded word, which would break the
  // header line.
  return "=?windows-1252?B?" + Base64(line, 0) + "?=";
}

// An ASCII name becomes a quoted string with quotes and backslashes escaped, so A "B" turns into
// "A \"B\"". Any other name goes out as an encoded word without quotes.
std::string QuotedName(std::string_view name) {
  const std::string line = HeaderText(name);
  if (!IsAscii(line)) return EncodedHeader(line);
  std::string out = "\"";
  for (char c : line) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// ComposeMimeMessage puts the result between quotes, so a quote, a backslash or a control
// character, line breaks included, becomes "_". The cast keeps accented letters from counting as
// control characters where char is signed.
std::string MimeFileName(std::string_view name) {
  std::string out;
  for (char c : name) out += (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 32) ? '_' : c;
  return EncodedHeader(out);
}

// CR LF line ends whatever the text used.
std::string CrLfLines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // The LF of a CR LF pair is skipped, or the pair would become two line ends. A lone CR or LF
      // still counts as one.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool HasLongLine(std::string_view text) {
  size_t column = 0;
  for (char c : text) {
    // Only LF resets the count, so the CR before it is counted too: a line of 997 characters plus
    // CR passes, one of 998 plus CR does not.
    column = (c == '\n') ? 0 : column + 1;
    if (column > kMaxPlainLineLength) return true;
  }
  return false;
}

// The engine is seeded once per thread, so threads share nothing and need no lock. The result has
// 30 characters, the fixed 6 and 24 random ones, well within the 70 that MIME permits.
std::string RandomBoundary() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::string s = "=_kex_";
  for (int i = 0; i < 24; ++i) s += kChars[engine() % (sizeof(kChars) - 1)];
  return s;
}

// Read position of one transfer. `data` is not owned and must stay alive and unchanged until the
// transfer ends; `offset` never passes its size.
struct Upload {
  const std::string* data;
  size_t offset = 0;
};

// Called by libcurl until it returns 0, which means the end of the data. With room for 16384
// bytes, a message of 40000 goes out as 16384, 16384 and 7232.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* u = static_cast<Upload*>(user);
  const size_t room = size * count;
  const size_t left = u->data->size() - u->offset;
  const size_t n = left < room ? left : room;
  std::memcpy(buffer, u->data->data() + u->offset, n);
  u->offset += n;
  return n;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    char32_t cp = b;
    // Only 0x80 to 0x9F need the table, as the other bytes equal their code points. An unassigned
    // byte such as 0x81 becomes "?".
    if (b >= 0x80 && b < 0xA0) cp = kHighControls[b - 0x80] ? kHighControls[b - 0x80] : U'?';
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Three bytes are enough, since the table's largest value is 0x2122. Byte 0x80 becomes
      // U+20AC and leaves as E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The time is broken down as UTC to match the fixed "+0000". The day and month names come from
// tables because mail dates need the English ones whatever the locale.
std::string MailDate(std::time_t when) {
  std::tm tm{};
  ::gmtime_r(&when, &tm);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday % 7], tm.tm_mday,
                kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string EnvelopeAddress(const std::string& recipient) {
  std::string address = recipient;
  const size_t open = address.find('<');
  if (open != std::string::npos) {
    const size_t close = address.find('>', open);
    // An opening bracket without its closing one gives no address, rather than a guess at where it
    // ends.
    if (close == std::string::npos) return {};
    address = address.substr(open + 1, close - open - 1);
  }
  address = TrimBlanks(address);
  if (address.empty()) return {};
  for (char c : address)
    if (static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == '\x7f') return {};
  return address;
}

// The attachments are all read before `out` is touched, so a failure leaves the caller's string as
// it was. Their contents are held in memory together with the finished message.
bool ComposeMimeMessage(const MailMessage& m, const std::string& date, const std::string& messageId,
                        std::string& out, std::string& error) {
  std::vector<std::string> attachments;
  for (const MailAttachment& a : m.Attachments) {
    std::string bytes;
    if (!ReadWholeFile(a.Path, bytes)) {
      error = a.Path + ": cannot be read";
      return false;
    }
    if (static_cast<int64_t>(bytes.size()) > kMaxMailAttachmentBytes) {
      error = a.Path + ": too large to send";
      return false;
    }
    attachments.push_back(std::move(bytes));
  }
  const std::string body = CrLfLines(m.Body);
  // Only the body has to be searched: the boundary contains "_", which Base64 never produces, so
  // an encoded attachment cannot contain it.
  std::string boundary = RandomBoundary();
  while (body.find(boundary) != std::string::npos) boundary = RandomBoundary();

  std::string to;
  for (const std::string& r : m.To) {
    if (!to.empty()) to += ", ";
    to += HeaderText(r);
  }
  out.clear();
  out += "From: ";
  out += m.FromName.empty() ? "<" + HeaderText(m.FromAddress) + ">"
                            : QuotedName(m.FromName) + " <" + HeaderText(m.FromAddress) + ">";
  out += "\r\nTo: " + to;
  out += "\r\nSubject: " + EncodedHeader(m.Subject);
  out += "\r\nDate: " + date;
  out += "\r\nMessage-ID: <" + HeaderText(messageId) + ">";
  out += "\r\nMIME-Version: 1.0";
  // The empty line ends the message headers. The sentence after it stands before the first
  // boundary, where MIME readers ignore it.
  out += "\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "This is a message in MIME format.\r\n";

  out += "--" + boundary + "\r\n";
  out += "Content-Type: text/plain; charset=windows-1252\r\n";
  // 7bit allows neither high bytes nor lines over 998 characters, so such a body goes as Base64,
  // which is already broken into lines of 76.
  if (IsAscii(body) && !HasLongLine(body)) {
    out += "Content-Transfer-Encoding: 7bit\r\n\r\n" + body + "\r\n";
  } else {
    out += "Content-Transfer-Encoding: base64\r\n\r\n" + Base64(body, kBase64LineLength);
  }
  for (size_t i = 0; i < attachments.size(); ++i) {
    // `attachments` was filled in the order of m.Attachments, so the same index gives a file's
    // bytes and its names.
    const MailAttachment& a = m.Attachments[i];
    const std::string name = MimeFileName(a.FileName);
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + HeaderText(a.ContentType) + "; name=\"" + name + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    out += Base64(attachments[i], kBase64LineLength);
  }
  out += "--" + boundary + "--\r\n";
  return true;
}

std::vector<std::string> DesktopMailArguments(const MailMessage& m) {
  // Line breaks are flattened in the subject but kept in the body. Attachment paths are passed on
  // byte for byte, without conversion.
  std::vector<std::string> args = {"--utf8", "--subject", Cp1252ToUtf8(HeaderText(m.Subject)),
                                   "--body", Cp1252ToUtf8(m.Body)};
  for (const MailAttachment& a : m.Attachments) {
    args.push_back("--attach");
    args.push_back(a.Path);
  }
  for (const std::string& r : m.To) {
    // Trimming comes before the test, so a "-" after leading blanks is caught as well.
    const std::string recipient = TrimBlanks(HeaderText(r));
    if (recipient.empty() || recipient.front() == '-') continue;
    args.push_back(Cp1252ToUtf8(recipient));
  }
  return args;
}

bool IsLoopbackServer(const std::string& url) {
  std::string host = url;
  const size_t scheme = host.find("://");
  if (scheme != std::string::npos) host = host.substr(scheme + 3);
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host = host.substr(at + 1);
  // Brackets are handled before the cut at ":", because an IPv6 address contains colons itself.
  if (host.starts_with("[")) return host.starts_with("[::1]");
  host = host.substr(0, host.find_first_of(":/"));
  host = Lower(host);
  return host == "localhost" || host.starts_with("127.");
}

bool SendOverSmtp(const SmtpServer& server, const std::string& from, const std::vector<std::string>& to,
                  const std::string& message, std::string& error) {
  const std::string sender = EnvelopeAddress(from);
  if (sender.empty()) {
    error = "no sender address";
    return false;
  }
  // Without "://", find gives npos and adding 3 wraps round to 2, so only two characters are taken
  // and the test below refuses the address.
  const std::string scheme = Lower(server.Url.substr(0, server.Url.find("://") + 3));
  if (scheme != "smtp://" && scheme != "smtps://") {
    error = RedactAddress(server.Url) + ": not an smtp:// or smtps:// address";
    return false;
  }
  const CurlLibrary* library = Curl(&error);
  if (!library) return false;
  const CurlLibrary& api = *library;
  CURL* curl = api.easy_init();
  if (!curl) {
    error = "the mail library cannot start";
    return false;
  }
  curl_slist* recipients = nullptr;
  // Unusable recipients are skipped and the rest still get the mail; it is an error only when none
  // remains. slist_append copies the text, so the temporary string may go.
  for (const std::string& r : to) {
    const std::string address = EnvelopeAddress(r);
    if (!address.empty()) recipients = api.slist_append(recipients, ("<" + address + ">").c_str());
  }
  if (!recipients) {
    api.easy_cleanup(curl);
    error = "no recipient address";
    return false;
  }
  // libcurl keeps pointers to `upload`, `errbuf` and the recipient list, so these must live until
  // easy_perform has returned.
  Upload upload{&message};
  char errbuf[CURL_ERROR_SIZE] = {};
  const std::string mailFrom = "<" + sender + ">";
  api.easy_setopt(curl, CURLOPT_URL, server.Url.c_str());
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
#if LIBCURL_VERSION_NUM >= 0x075500
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
#else
  api.easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_SMTP | CURLPROTO_SMTPS));
#endif
  api.easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
  api.easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  api.easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  api.easy_setopt(curl, CURLOPT_READDATA, &upload);
  api.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  api.easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  // With CURLUSESSL_ALL the transfer fails when the server offers no TLS; with CURLUSESSL_TRY it
  // goes on unencrypted.
  api.easy_setopt(curl, CURLOPT_USE_SSL, long(server.RequireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(curl, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
  api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, server.ConnectTimeoutSeconds);
  api.easy_setopt(curl, CURLOPT_TIMEOUT, server.TotalTimeoutSeconds);
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program with
  // several threads.
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = api.easy_perform(curl);
  api.slist_free_all(recipients);
  api.easy_cleanup(curl);
  if (rc != CURLE_OK) {
    // The buffer started out zeroed, so a first byte of 0 means libcurl left no detail and the
    // general text for the code is used.
    error = RedactAddress(server.Url) + ": " + (errbuf[0] ? std::string(errbuf) : std::string(api.easy_strerror(rc)));
    return false;
  }
  return true;
}

}  // namespace kex
