// The routes of the search, list-service and description pages: each builds its
// answer from the server's seed, reference time and hosts with the page builders
// (which know nothing of the server).
#include "text/gbk_text.h"

#include "desc_pages.h"
#include "list_service.h"
#include "market_sim.h"
#include "search_pages.h"

namespace shelfwatch::sim {

void installSearchRoutes(MarketSim& sim) {
    const auto serve = [&sim](const Request& request) {
        const Catalogue& catalogue = catalogueFor(sim.seed(), sim.referenceNow());
        Response response;
        response.body =
            buildSearchPage(catalogue, parseSearchQuery(request.query), sim.marketConfig().itemHost);
        return response;
    };
    sim.route(kSearchPath, serve);
    sim.route(std::string(kListPagePrefix) + "*", serve);
}

void installListServiceRoutes(MarketSim& sim) {
    sim.route(kListServicePath, [&sim](const Request& request) {
        const Catalogue& catalogue = catalogueFor(sim.seed(), sim.referenceNow());
        Response response;
        response.contentType = "application/json; charset=gbk";
        response.body = buildListServiceAnswer(catalogue, parseListServiceQuery(request.query),
                                               sim.marketConfig().itemHost);
        return response;
    });
}

void installDescriptionRoutes(MarketSim& sim) {
    sim.route(kDescriptionPath, [&sim](const Request& request) {
        Response response;
        response.contentType = "application/javascript; charset=gbk";
        const CatalogueItem* entry =
            catalogueFor(sim.seed(), sim.referenceNow()).find(text::toInt64(request.param("id")));
        PageHosts hosts;
        hosts.simHost = sim.host();
        response.body = entry && entry->isListed() ? buildDescriptionAnswer(*entry, hosts) : "var desc='';\n";
        return response;
    });
    sim.route(std::string(kPicturePrefix) + "*", [](const Request& request) {
        Response response;
        const SimPicture* picture = findPicture(request.path.substr(std::string(kPicturePrefix).size()));
        if (!picture) {
            response.status = 404;
            response.body = "<html><body>404 Not Found</body></html>";
            return response;
        }
        response.contentType = picture->contentType;
        response.body = picture->bytes;
        return response;
    });
}

}  // namespace shelfwatch::sim
