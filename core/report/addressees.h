// Whom the operator is sent to, one name each, for the run's explanations
// and the diagnosis alike: the pharmacy's network (its name resolution,
// firewall, proxy and the authorities it trusts), the point-of-sale
// vendor (the station tool), the service, and whoever supplied Quintaro
// (for a trial against the stand-in).
#pragma once

namespace quintaro {

inline constexpr char kNetworkPeople[] = "quem cuida da rede da farmácia";
inline constexpr char kPosSupport[] = "a empresa que dá suporte ao sistema de ponto de venda da farmácia";
inline constexpr char kServiceSupport[] = "o suporte do serviço Farmácia Popular";
inline constexpr char kToServiceSupport[] = "ao suporte do serviço Farmácia Popular";
inline constexpr char kSupplier[] = "quem lhe forneceu o Quintaro";

} // namespace quintaro
