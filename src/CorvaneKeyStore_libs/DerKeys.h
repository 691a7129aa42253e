#pragma once
/* The parameter keys of the key store: 224 pre-encoded UTF8String slots of 18
 * bytes (0x0C, the text length 1 to 16, the text, zero padding), in the key
 * store's order. The encoded key is the first slot[1] + 2 bytes. "oe" occurs
 * twice; its second slot is DER_KEY(oe_2). */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DER_KEY_SLOT_SIZE 18
#define DER_KEY_MAX_TEXT 16

/* X(identifier, text) for every slot, in table order. */
#define DER_KEY_LIST(X) \
    X(meb10minf, "meb10minf") X(meb20m60m, "meb20m60m") X(meb60m24h, "meb60m24h") \
    X(meb24h48h, "meb24h48h") X(meb48h72h, "meb48h72h") X(meb72hinf, "meb72hinf") X(o, "o") X(bh, "bh") \
    X(bc, "bc") X(d, "d") X(ad, "ad") X(acl, "acl") X(pd, "pd") X(ed, "ed") X(pad, "pad") X(tag, "tag") \
    X(wk, "wk") X(acmh, "acmh") X(ag, "ag") X(p, "p") X(salt, "salt") X(iter, "iter") X(f, "f") \
    X(id, "id") X(pub, "pub") X(kt, "kt") X(kv, "kv") X(kid, "kid") X(bid, "bid") X(aonm, "aonm") \
    X(rk, "rk") X(rkm, "rkm") X(cpo, "cpo") X(ckon, "ckon") X(cup, "cup") X(cbio, "cbio") X(cob, "cob") \
    X(cag, "cag") X(pcma, "pcma") X(pkofn, "pkofn") X(prp, "prp") X(dacl, "dacl") X(oe, "oe") \
    X(oe_2, "oe") X(ocwe, "ocwe") X(od, "od") X(os, "os") X(odel, "odel") X(oc, "oc") X(osgn, "osgn") \
    X(oskc, "oskc") X(ow, "ow") X(ouw, "ouw") X(ock, "ock") X(oa, "oa") X(orwk, "orwk") X(ovk, "ovk") \
    X(oece, "oece") X(oecd, "oecd") X(oect, "oect") X(etk, "etk") X(dbh, "dbh") X(gp, "gp") X(bd, "bd") \
    X(mua, "mua") X(epp, "epp") X(etp, "etp") X(cf, "cf") X(osc, "osc") X(osa, "osa") X(ogss, "ogss") \
    X(oga, "oga") X(oska, "oska") X(oskc2, "oskc2") X(oskgp, "oskgp") X(osko, "osko") X(osks, "osks") \
    X(skt, "skt") X(srkt, "srkt") X(spka, "spka") X(skcs, "skcs") X(skg, "skg") X(sko, "sko") \
    X(skos, "skos") X(grko, "grko") X(skni, "skni") X(rskt, "rskt") X(rsct, "rsct") X(sikp, "sikp") \
    X(uikp, "uikp") X(gidp, "gidp") X(gidap, "gidap") X(ss, "ss") X(sls, "sls") X(sb, "sb") \
    X(sbo, "sbo") X(sfa, "sfa") X(sfao, "sfao") X(sgs, "sgs") X(sas, "sas") X(sgpe, "sgpe") \
    X(srcd, "srcd") X(sms, "sms") X(puts, "puts") X(puers, "puers") X(pwers, "pwers") X(ps, "ps") \
    X(sr, "sr") X(sesu, "sesu") X(seuu, "seuu") X(sav, "sav") X(sam, "sam") X(sac, "sac") \
    X(sasp, "sasp") X(saep, "saep") X(sba, "sba") X(sbe, "sbe") X(sbt, "sbt") X(sbdp, "sbdp") \
    X(sbiv, "sbiv") X(iv, "iv") X(pdp, "pdp") X(pdps, "pdps") X(pdpi, "pdpi") X(pdpt, "pdpt") \
    X(sert, "sert") X(ses, "ses") X(uuuid, "uuuid") X(ecdhi, "ecdhi") X(ecdhs, "ecdhs") X(prsn, "prsn") \
    X(ro, "ro") X(rko, "rko") X(tf, "tf") X(guuid, "guuid") X(bk, "bk") X(ri, "ri") X(rf, "rf") \
    X(rti, "rti") X(pss, "pss") X(pmks, "pmks") X(pcmks, "pcmks") X(si, "si") X(si2, "si2") \
    X(tsi, "tsi") X(tsi2, "tsi2") X(tecdhs, "tecdhs") X(sv, "sv") X(sst, "sst") X(ssst, "ssst") \
    X(srs, "srs") X(cap, "cap") X(pcclao, "pcclao") X(pcdkm, "pcdkm") X(pcum, "pcum") X(pcub, "pcub") \
    X(pcuc, "pcuc") X(pcdbm, "pcdbm") X(pcsbm, "pcsbm") X(pcpv5bd, "pcpv5bd") X(pcco, "pcco") \
    X(pcrnf, "pcrnf") X(pchkpke, "pchkpke") X(kbt, "kbt") X(kbv, "kbv") X(dkk, "dkk") X(refc, "refc") \
    X(mkk, "mkk") X(wkukk, "wkukk") X(pcmkm, "pcmkm") X(mu, "mu") X(oiko, "oiko") X(dkf, "dkf") \
    X(mkf, "mkf") X(vbs, "vbs") X(eos, "eos") X(xtd, "xtd") X(sm, "sm") X(avpe, "avpe") X(ocww, "ocww") \
    X(pcdb, "pcdb") X(pcdc, "pcdc") X(uuid, "uuid") X(guid, "guid") X(psrps, "psrps") X(pinfo, "pinfo") \
    X(sinfo, "sinfo") X(sklkgp, "sklkgp") X(vuid, "vuid") X(ms, "ms") X(mbe, "mbe") X(ssukp, "ssukp") \
    X(pms, "pms") X(pct, "pct") X(lt, "lt") X(cpg, "cpg") X(cmpg, "cmpg") X(ire, "ire") X(oam, "oam") \
    X(ht, "ht") X(psst, "psst") X(bfu, "bfu") X(eb, "eb") X(seed, "seed") X(cxw, "cxw") X(pkcv, "pkcv") \
    X(ts, "ts") X(lbl, "lbl") X(un, "un") X(skck, "skck") X(st, "st") X(puu, "puu") X(pgu, "pgu") \
    X(mes, "mes") X(mec, "mec") X(meb0m2m, "meb0m2m") X(meb2m4m, "meb2m4m") X(meb4m6m, "meb4m6m") \
    X(meb6m8m, "meb6m8m") X(meb8m10m, "meb8m10m") X(meb0m20m, "meb0m20m") X(oke, "oke") X(okd, "okd") \
    X(ephdm, "ephdm")

enum der_key_index {
#define DER_KEY_INDEX(ident, text) DER_KEY_INDEX_##ident,
    DER_KEY_LIST(DER_KEY_INDEX)
#undef DER_KEY_INDEX
    DER_KEY_COUNT
};

/* One slot, laid out byte for byte as the key store reads it. */
typedef struct der_key_slot {
    uint8_t tag;
    uint8_t length;
    char text[DER_KEY_MAX_TEXT];
} der_key_slot;

extern const der_key_slot der_keys[DER_KEY_COUNT];

/* The slot of a key as bytes, by its identifier or index: DER_KEY(p). */
#define DER_KEY(ident) ((const uint8_t*)&der_keys[DER_KEY_INDEX_##ident])
#define DER_KEY_AT(index) ((const uint8_t*)&der_keys[(index)])

/* Builds a slot from text of 1 to 16 bytes; false for other lengths. */
bool der_key_from_text(const char* text, uint8_t slot[DER_KEY_SLOT_SIZE]);

#ifdef __cplusplus
}
#endif
