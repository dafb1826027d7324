#pragma once
// PDFs made at run time: pages with a line of text each and, when asked, a
// bookmark per titled page (written object by object with a correct cross-
// reference table, so Qt PDF reads it without repair); a copy locked with a
// password by qpdf; a copy cut short.
//
//   auto pdf = test::writePdf(dir / "two.pdf", {"alpha", "bravo"}, {{"Intro", 0}, {"End", 1}});
//   auto locked = test::encryptPdf(pdf, dir / "locked.pdf");   // none without qpdf
//   test::truncateCopy(pdf, dir / "cut.pdf", 0.5);

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::test {

struct PdfBookmark {
    std::string title;  // ASCII, no parentheses or backslashes
    int page = 0;
};

inline std::filesystem::path writePdf(const std::filesystem::path& file, const std::vector<std::string>& pageTexts,
                                      const std::vector<PdfBookmark>& bookmarks = {}) {
    const int pages = static_cast<int>(pageTexts.size());
    // 1 catalog, 2 pages, 3 font, 4 outlines, then per page: page and content; then the bookmarks.
    const int firstPage = 5;
    const int firstBookmark = firstPage + 2 * pages;
    std::vector<std::string> objects(static_cast<std::size_t>(firstBookmark - 1 + bookmarks.size()));
    auto pageObject = [&](int index) { return firstPage + 2 * index; };
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(pageObject(i)) + " 0 R ";
    objects[0] = "<< /Type /Catalog /Pages 2 0 R" + std::string(bookmarks.empty() ? "" : " /Outlines 4 0 R") +
                 " /PageMode /UseOutlines >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    if (bookmarks.empty()) {
        objects[3] = "<< /Type /Outlines /Count 0 >>";
    } else {
        objects[3] = "<< /Type /Outlines /First " + std::to_string(firstBookmark) + " 0 R /Last " +
                     std::to_string(firstBookmark + int(bookmarks.size()) - 1) + " 0 R /Count " +
                     std::to_string(bookmarks.size()) + " >>";
    }
    for (int i = 0; i < pages; ++i) {
        const std::string stream = "BT /F1 28 Tf 72 720 Td (" + pageTexts[std::size_t(i)] + ") Tj ET";
        objects[std::size_t(pageObject(i) - 1)] =
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
            std::to_string(pageObject(i) + 1) + " 0 R >>";
        objects[std::size_t(pageObject(i))] =
            "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    }
    for (std::size_t b = 0; b < bookmarks.size(); ++b) {
        const int number = firstBookmark + int(b);
        std::string entry = "<< /Title (" + bookmarks[b].title + ") /Parent 4 0 R /Dest [" +
                            std::to_string(pageObject(bookmarks[b].page)) + " 0 R /XYZ 0 792 0]";
        if (b > 0) entry += " /Prev " + std::to_string(number - 1) + " 0 R";
        if (b + 1 < bookmarks.size()) entry += " /Next " + std::to_string(number + 1) + " 0 R";
        objects[std::size_t(number - 1)] = entry + " >>";
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(file, std::ios::binary) << out;
    return file;
}

// The PDF locked with the user password "secret" (AES-256) by qpdf; none
// when qpdf is missing or fails.
inline std::optional<std::filesystem::path> encryptPdf(const std::filesystem::path& source,
                                                       const std::filesystem::path& target) {
    const std::string command = "qpdf --encrypt secret owner-secret 256 -- '" + source.string() + "' '" +
                                target.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return target;
}

// The first share of the file's bytes.
inline std::filesystem::path truncateCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                                          double share) {
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(target, std::ios::binary) << bytes.substr(0, static_cast<std::size_t>(double(bytes.size()) * share));
    return target;
}

}  // namespace tovrin::test
