#pragma once
// A row of the migration summary's outline: its styled text and the rows
// below it. Whether it is a leaf and how many children it has are fixed
// when it is made.

#include "platform/ui/text/StyledText.h"

#include <cstddef>
#include <memory>
#include <vector>

class SummaryNode {
public:
    SummaryNode(platform::ui::StyledText value, std::vector<std::shared_ptr<SummaryNode>> children)
        : value_(std::move(value)),
          children_(std::move(children)),
          isLeaf_(children_.empty()),
          childCount_(children_.size()) {}

    const platform::ui::StyledText& value() const { return value_; }
    const std::vector<std::shared_ptr<SummaryNode>>& children() const { return children_; }
    bool isLeaf() const { return isLeaf_; }
    std::size_t childCount() const { return childCount_; }

private:
    platform::ui::StyledText value_;
    std::vector<std::shared_ptr<SummaryNode>> children_;
    bool isLeaf_;
    std::size_t childCount_;
};
