#pragma once
// The collector of software moved aside as incompatible by a migration onto
// this computer (migration-results subsystem); made in every run. It finds
// the data files the migration left beside the quarantined applications (one
// for the whole system, one in the user's home), keeps the list they name
// and has the daemon delete the files, so a later run does not show the same
// software again.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXUAProtocol;

// One application moved aside: its name and why, in the person's language.
struct IncompatibleSoftwareRecord {
    std::string name;
    std::string blurb;
    bool operator==(const IncompatibleSoftwareRecord&) const = default;
};

class IncompatibleSoftwareManagerProtocol {
public:
    virtual ~IncompatibleSoftwareManagerProtocol() = default;

    // Whether software was moved aside: the first call that finds a data file
    // collects the list (asking the agent, when given, for the home folder:
    // it blocks, so never on the main thread); later calls answer from the
    // list. With no data file nothing is kept and the next call looks again.
    virtual bool hasIncompatibleSoftware(const std::shared_ptr<HXUAProtocol>& useragent) = 0;
    // True once at least one record was collected.
    virtual bool movedSoftware() const = 0;
    virtual void setMovedSoftware(bool moved) = 0;
    // The records, home folder's first; nothing until the first collection.
    virtual std::optional<std::vector<IncompatibleSoftwareRecord>> incompatibleSoftwareInfo() const = 0;
    virtual void setIncompatibleSoftwareInfo(std::optional<std::vector<IncompatibleSoftwareRecord>> info) = 0;
};
