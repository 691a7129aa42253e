#pragma once
// Express payment cards (opt-ins subsystem), made lazily on first use.

#include <memory>
#include <string>
#include <vector>

class HXUAProtocol;
class PelwickViewController;

// One express-eligible payment card of the user, as the Express pane lists it.
// The identifier is the payment service's own; no card number is carried.
struct ExpressPurselPass {
    std::string identifier;
    std::string title;
    std::string subtitle;
    // The card art's image name (resolved by the toolkit's images), empty
    // until it has arrived.
    std::string cardArt;
};

// Told on the main queue when a card's art has arrived.
class HXUIUpdatePurselListItemDelegate {
public:
    virtual ~HXUIUpdatePurselListItemDelegate() = default;
    virtual void credentialUpdatedCardArtForIdentifier(const std::string& identifier, const std::string& art) = 0;
};

class ExpressCorvanePayManagerProtocol {
public:
    virtual ~ExpressCorvanePayManagerProtocol() = default;
    // Starts asking for the user's express-eligible cards, once per process;
    // returns once the request is under way.
    virtual void prefetchPurselPassesWithUserAgent(std::shared_ptr<HXUAProtocol> userAgent) { (void)userAgent; }
    // Prepares the payment setup view: the express follow-up (express) or the
    // ordinary setup.
    virtual void prefetchPostExpressPurselSetupFlowWithExpress(bool express) { (void)express; }
    // The cards; waits (bounded) for an outstanding request. Never on the main thread.
    virtual std::vector<ExpressPurselPass> allExpressPurselPasses() { return {}; }
    virtual void setCardArtUpdateDelegate(std::weak_ptr<HXUIUpdatePurselListItemDelegate> delegate) { (void)delegate; }
    virtual bool usingExpress() const { return false; }
    // The payment-card pane for express setup, or nullptr.
    virtual std::shared_ptr<PelwickViewController> getAppropriateViewController() = 0;
};
