#pragma once
// The tag names of a tag match, each as a small rounded label in a row;
// hidden when there are none.

#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;

namespace tovrin {

class MatchedTagLabels : public QWidget {
public:
    explicit MatchedTagLabels(std::vector<std::string> tags = {}, QWidget* parent = nullptr);
    void setTags(std::vector<std::string> tags);
    const std::vector<std::string>& tags() const { return m_tags; }

private:
    std::vector<std::string> m_tags;
    QHBoxLayout* m_layout = nullptr;
};

}  // namespace tovrin
