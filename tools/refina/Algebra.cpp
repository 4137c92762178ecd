#include "Algebra.h"

#include "Poblacion.h"
#include "Refina.h"

#include <ginac/ginac.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

namespace refina {

namespace {

using GiNaC::ex;
using GiNaC::is_a;
using GiNaC::ex_to;
using GiNaC::numeric;

// The variables of every form; real, so that abs(x)^2 is x^2. The same two
// for the whole process: GiNaC orders terms by hashes of its symbols.
struct TVariables {
    GiNaC::realsymbol X{"x"};
    GiNaC::realsymbol Y{"y"};
    static const TVariables& Las()
    {
        static const TVariables variables;
        return variables;
    }
};

ex Construye(const TIndividuo& p, const TVariables& v)
{
    std::vector<ex> slots(static_cast<size_t>(std::max(p.NumPiezas, 1)) + 1);
    slots[0] = v.X;
    slots[1] = v.Y;
    for (int32_t j = 2; j <= p.NumPiezas; ++j) {
        const TPieza& pieza = p.Piezas[j];
        const ex a = pieza.EsVariableA ? slots[pieza.IndiceA] : ex(numeric(pieza.ConstanteA));
        const ex b = pieza.EsVariableB ? slots[pieza.IndiceB] : ex(numeric(pieza.ConstanteB));
        ex r;
        switch (pieza.Operador) {
        case operador::Suma: r = a + b; break;
        case operador::Resta: r = a - b; break;
        case operador::Producto: r = a * b; break;
        default: r = a / b; break;
        }
        switch (pieza.Funcion) {
        case funcion::Ninguna: break;
        case funcion::Seno: r = GiNaC::sin(r); break;
        case funcion::Coseno: r = GiNaC::cos(r); break;
        case funcion::Tangente: r = GiNaC::tan(r); break;
        case funcion::Absoluto: r = GiNaC::abs(r); break;
        case funcion::ArcoTangente: r = GiNaC::atan(r); break;
        case funcion::Logaritmo: r = GiNaC::log(GiNaC::abs(r)); break;
        default: r = GiNaC::sqrt(GiNaC::abs(r)); break;
        }
        slots[j] = r;
    }
    return slots[p.NumPiezas];
}

// How tightly a text binds: a sum, a negated term, a product or quotient,
// an atom (number, variable, call).
enum TNivel { Suma = 1, Negado = 2, Producto = 3, Atomo = 4 };

struct TTexto {
    std::string Texto;
    TNivel Nivel;
};

TTexto Infija(const ex& e);

// A form compiled for evaluation in doubles, as C and Python compute its
// text: a stack machine over the points.
class TCompilada {
public:
    TCompilada(const ex& e, const TVariables& v) : v_(v) { Valida = Compila(e); }
    bool Valida = false;

    double Valor(double x, double y) const
    {
        double pila[256];
        int n = 0;
        for (const TInstruccion& i : codigo_) {
            switch (i.Tipo) {
            case TTipo::Numero: pila[n++] = i.Valor; break;
            case TTipo::X: pila[n++] = x; break;
            case TTipo::Y: pila[n++] = y; break;
            case TTipo::Suma: {
                double s = pila[n - i.Cuantos];
                for (int k = n - i.Cuantos + 1; k < n; ++k)
                    s += pila[k];
                n -= i.Cuantos - 1;
                pila[n - 1] = s;
                break;
            }
            case TTipo::Producto: {
                double s = pila[n - i.Cuantos];
                for (int k = n - i.Cuantos + 1; k < n; ++k)
                    s *= pila[k];
                n -= i.Cuantos - 1;
                pila[n - 1] = s;
                break;
            }
            case TTipo::Potencia:
                --n;
                pila[n - 1] = i.Valor == 0.5 ? std::sqrt(pila[n - 1]) : std::pow(pila[n - 1], pila[n]);
                break;
            case TTipo::Seno: pila[n - 1] = std::sin(pila[n - 1]); break;
            case TTipo::Coseno: pila[n - 1] = std::cos(pila[n - 1]); break;
            case TTipo::Tangente: pila[n - 1] = std::tan(pila[n - 1]); break;
            case TTipo::ArcoTangente: pila[n - 1] = std::atan(pila[n - 1]); break;
            case TTipo::Absoluto: pila[n - 1] = std::fabs(pila[n - 1]); break;
            case TTipo::Logaritmo: pila[n - 1] = std::log(pila[n - 1]); break;
            }
        }
        return pila[0];
    }

private:
    enum class TTipo { Numero, X, Y, Suma, Producto, Potencia, Seno, Coseno, Tangente, ArcoTangente, Absoluto, Logaritmo };
    struct TInstruccion {
        TTipo Tipo;
        int Cuantos = 0;
        double Valor = 0;
    };

    bool Compila(const ex& e)
    {
        if (++profundidad_ > 200)
            return false;
        const bool hecho = CompilaNodo(e);
        --profundidad_;
        // The stack of the evaluation: no form of ours comes near it.
        return hecho && codigo_.size() < 100000 && alto_ < 250;
    }

    void Empuja(TInstruccion i, int cambio)
    {
        codigo_.push_back(i);
        altura_ += cambio;
        alto_ = std::max(alto_, altura_);
    }

    bool CompilaNodo(const ex& e)
    {
        if (is_a<numeric>(e)) {
            const numeric& n = ex_to<numeric>(e);
            if (!n.is_real())
                return false;
            Empuja({TTipo::Numero, 0, n.to_double()}, 1);
            return true;
        }
        if (e.is_equal(v_.X) || e.is_equal(v_.Y)) {
            Empuja({e.is_equal(v_.X) ? TTipo::X : TTipo::Y}, 1);
            return true;
        }
        if (e.is_equal(GiNaC::Pi)) {
            Empuja({TTipo::Numero, 0, M_PI}, 1);
            return true;
        }
        if (is_a<GiNaC::add>(e) || is_a<GiNaC::mul>(e)) {
            // In an order of their own, not GiNaC's, which changes from one
            // process to the next: the same sum in the same order each time.
            std::vector<std::pair<std::string, ex>> operandos;
            for (size_t i = 0; i < e.nops(); ++i) {
                try {
                    operandos.push_back({Infija(e.op(i)).Texto, e.op(i)});
                } catch (const std::runtime_error&) {
                    return false;
                }
            }
            std::sort(operandos.begin(), operandos.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& operando : operandos)
                if (!Compila(operando.second))
                    return false;
            const int n = static_cast<int>(e.nops());
            Empuja({is_a<GiNaC::add>(e) ? TTipo::Suma : TTipo::Producto, n}, 1 - n);
            return true;
        }
        if (is_a<GiNaC::power>(e)) {
            if (!Compila(e.op(0)) || !Compila(e.op(1)))
                return false;
            const bool raiz = e.op(1).is_equal(GiNaC::numeric(1, 2));
            Empuja({TTipo::Potencia, 0, raiz ? 0.5 : 0.0}, -1);
            return true;
        }
        if (is_a<GiNaC::function>(e) && e.nops() == 1) {
            const std::string nombre = ex_to<GiNaC::function>(e).get_name();
            TTipo tipo;
            if (nombre == "sin")
                tipo = TTipo::Seno;
            else if (nombre == "cos")
                tipo = TTipo::Coseno;
            else if (nombre == "tan")
                tipo = TTipo::Tangente;
            else if (nombre == "atan")
                tipo = TTipo::ArcoTangente;
            else if (nombre == "abs")
                tipo = TTipo::Absoluto;
            else if (nombre == "log")
                tipo = TTipo::Logaritmo;
            else
                return false;
            if (!Compila(e.op(0)))
                return false;
            Empuja({tipo}, 0);
            return true;
        }
        return false;
    }

    const TVariables& v_;
    std::vector<TInstruccion> codigo_;
    int profundidad_ = 0;
    int altura_ = 0;
    int alto_ = 0;
};

// ---- The expression's syntax -------------------------------------------

std::string Real(double valor)
{
    char texto[40];
    std::snprintf(texto, sizeof texto, "%.17g", valor);
    std::string s = texto;
    if (s.find_first_of(".en") == std::string::npos)
        s += ".0";
    return s;
}

std::string Entero(const numeric& n)
{
    std::ostringstream o;
    o << n;
    return o.str() + ".0";
}

TTexto Infija(const ex& e);

std::string Envuelto(const TTexto& t, TNivel minimo)
{
    return t.Nivel >= minimo ? t.Texto : "(" + t.Texto + ")";
}

TTexto NumeroInfijo(const numeric& n)
{
    if (n.is_negative()) {
        const TTexto positivo = NumeroInfijo(-n);
        return {"-" + Envuelto(positivo, Producto), Negado};
    }
    if (n.is_integer())
        return {Entero(n), Atomo};
    if (n.is_rational())
        return {Entero(n.numer()) + "/" + Entero(n.denom()), Producto};
    return {Real(n.to_double()), Atomo};
}

// A product as numerator / denominator, the numbers' fractions split between them.
TTexto ProductoInfijo(const ex& e)
{
    std::vector<ex> arriba, abajo;
    numeric coeficiente = 1;
    for (size_t i = 0; i < e.nops(); ++i) {
        const ex f = e.op(i);
        if (is_a<numeric>(f)) {
            coeficiente *= ex_to<numeric>(f);
        } else if (is_a<GiNaC::power>(f) && is_a<numeric>(f.op(1)) && ex_to<numeric>(f.op(1)).is_negative()) {
            abajo.push_back(GiNaC::pow(f.op(0), -f.op(1)));
        } else {
            arriba.push_back(f);
        }
    }
    // The constants (pi) next to the number, then x and y and their powers,
    // then the rest, as people write a product.
    const auto orden = [](const ex& f) {
        if (is_a<GiNaC::constant>(f))
            return 0;
        if (is_a<GiNaC::symbol>(f))
            return ex_to<GiNaC::symbol>(f).get_name() == "x" ? 1 : 2;
        if (is_a<GiNaC::power>(f) && is_a<GiNaC::symbol>(f.op(0)))
            return ex_to<GiNaC::symbol>(f.op(0)).get_name() == "x" ? 1 : 2;
        return 3;
    };
    // GiNaC orders by hashes: the text, not its order, says which comes first.
    std::stable_sort(arriba.begin(), arriba.end(), [&](const ex& a, const ex& b) {
        const int oa = orden(a), ob = orden(b);
        return oa != ob ? oa < ob : oa == 3 && Infija(a).Texto < Infija(b).Texto;
    });
    std::stable_partition(abajo.begin(), abajo.end(), [](const ex& f) { return is_a<GiNaC::constant>(f) || (is_a<GiNaC::power>(f) && is_a<GiNaC::constant>(f.op(0))); });
    const bool negativo = coeficiente.is_negative();
    if (negativo)
        coeficiente = -coeficiente;
    std::string texto;
    const auto anade = [](std::string& a, const std::string& b) { a += (a.empty() ? "" : "*") + b; };
    if (coeficiente.is_rational()) {
        if (coeficiente.numer() != 1 || arriba.empty())
            anade(texto, Entero(coeficiente.numer()));
    } else if (coeficiente != 1 || arriba.empty()) {
        anade(texto, Real(coeficiente.to_double()));
    }
    for (const ex& f : arriba)
        anade(texto, Envuelto(Infija(f), Producto));
    std::vector<TTexto> divisores;
    if (coeficiente.is_rational() && coeficiente.denom() != 1)
        divisores.push_back({Entero(coeficiente.denom()), Atomo});
    for (const ex& f : abajo)
        divisores.push_back(Infija(f));
    if (divisores.size() == 1) {
        texto += "/" + Envuelto(divisores[0], Atomo);
    } else if (!divisores.empty()) {
        std::string juntos;
        for (const TTexto& d : divisores)
            anade(juntos, Envuelto(d, Producto));
        texto += "/(" + juntos + ")";
    }
    if (negativo)
        return {"-" + texto, Negado};
    return {texto, Producto};
}

TTexto Infija(const ex& e)
{
    if (is_a<numeric>(e))
        return NumeroInfijo(ex_to<numeric>(e));
    if (is_a<GiNaC::symbol>(e))
        return {ex_to<GiNaC::symbol>(e).get_name(), Atomo};
    if (e.is_equal(GiNaC::Pi))
        return {"(4.0*atan(1.0))", Atomo};
    if (is_a<GiNaC::add>(e)) {
        // Terms in an order of their own, not GiNaC's hashes: the number last.
        std::vector<std::pair<std::string, ex>> terminos;
        for (size_t i = 0; i < e.nops(); ++i) {
            const ex t = e.op(i);
            const bool numero = is_a<numeric>(t);
            const TTexto positivo = Infija(Infija(t).Nivel == Negado ? -t : t);
            terminos.push_back({(numero ? "~" : "") + positivo.Texto, t});
        }
        std::sort(terminos.begin(), terminos.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string texto;
        for (const auto& [clave, termino] : terminos) {
            const TTexto t = Infija(termino);
            if (t.Nivel == Negado) {
                texto += "-" + Envuelto(Infija(-termino), Producto);
            } else {
                texto += (texto.empty() ? "" : "+") + t.Texto;
            }
        }
        return {texto, Suma};
    }
    if (is_a<GiNaC::mul>(e))
        return ProductoInfijo(e);
    if (is_a<GiNaC::power>(e)) {
        const ex base = e.op(0);
        const ex exponente = e.op(1);
        if (exponente.is_equal(numeric(1, 2)))
            return {"sqrt(" + Infija(base).Texto + ")", Atomo};
        if (is_a<numeric>(exponente) && ex_to<numeric>(exponente).is_negative())
            return ProductoInfijo(GiNaC::mul(e, ex(1)));
        // x*x reads more easily than pow(x,2.0), and is no longer.
        if (is_a<GiNaC::symbol>(base) && (exponente.is_equal(numeric(2)) || exponente.is_equal(numeric(3)))) {
            const std::string b = Infija(base).Texto;
            return {exponente.is_equal(numeric(2)) ? b + "*" + b : b + "*" + b + "*" + b, Producto};
        }
        return {"pow(" + Infija(base).Texto + "," + Infija(exponente).Texto + ")", Atomo};
    }
    if (is_a<GiNaC::function>(e) && e.nops() == 1) {
        std::string nombre = ex_to<GiNaC::function>(e).get_name();
        if (nombre == "abs")
            nombre = "fabs";
        return {nombre + "(" + Infija(e.op(0)).Texto + ")", Atomo};
    }
    throw std::runtime_error("a form beyond the expression's syntax");
}

// Size as people count it: each variable, operator and function one node,
// and each constant one, however it is written (4*pi is one constant, as
// 12.566370614359172 is).
int32_t Nodos(const ex& e, const TVariables& v)
{
    if (!e.has(v.X) && !e.has(v.Y))
        return 1;
    if (is_a<GiNaC::add>(e)) {
        int32_t n = static_cast<int32_t>(e.nops()) - 1;
        for (size_t i = 0; i < e.nops(); ++i)
            n += Nodos(e.op(i), v);
        return n;
    }
    if (is_a<GiNaC::mul>(e)) {
        int32_t factores = 0, n = 0;
        bool constante = false;
        for (size_t i = 0; i < e.nops(); ++i) {
            const ex f = e.op(i);
            if (!f.has(v.X) && !f.has(v.Y)) {
                constante = true;
                continue;
            }
            ++factores;
            n += Nodos(f, v);
        }
        factores += constante;
        return n + constante + factores - 1;
    }
    if (is_a<GiNaC::power>(e)) {
        const ex exponente = e.op(1);
        const int32_t base = Nodos(e.op(0), v);
        // A division is the product's operator; a square root, a function.
        if (exponente.is_equal(numeric(-1)))
            return base;
        if (exponente.is_equal(numeric(1, 2)) || exponente.is_equal(numeric(-1, 2)))
            return base + 1;
        return base + Nodos(exponente, v) + 1;
    }
    int32_t n = 1;
    for (size_t i = 0; i < e.nops(); ++i)
        n += Nodos(e.op(i), v);
    return n;
}

// ---- The algebra ---------------------------------------------------------

bool EsFuncion(const ex& e, const char* nombre)
{
    return is_a<GiNaC::function>(e) && ex_to<GiNaC::function>(e).get_name() == nombre;
}

// What expanding a form would make, in terms, to keep expand and normal away
// from forms that they would blow up.
double TerminosAlExpandir(const ex& e)
{
    if (is_a<GiNaC::add>(e)) {
        double n = 0;
        for (size_t i = 0; i < e.nops(); ++i)
            n += TerminosAlExpandir(e.op(i));
        return n;
    }
    if (is_a<GiNaC::mul>(e)) {
        double n = 1;
        for (size_t i = 0; i < e.nops(); ++i)
            n *= TerminosAlExpandir(e.op(i));
        return n;
    }
    if (is_a<GiNaC::power>(e)) {
        const double base = TerminosAlExpandir(e.op(0));
        if (is_a<numeric>(e.op(1)) && ex_to<numeric>(e.op(1)).is_integer())
            return std::pow(base, std::fabs(ex_to<numeric>(e.op(1)).to_double()));
        return base;
    }
    double n = 1;
    for (size_t i = 0; i < e.nops(); ++i)
        n = std::max(n, TerminosAlExpandir(e.op(i)));
    return n;
}

bool Manejable(const ex& e, const TVariables& v) { return Nodos(e, v) <= 400 && TerminosAlExpandir(e) <= 400; }

// Takes off abs where the series fixes the sign of what it holds: on these
// points, abs of a positive term is the term.
struct TQuitaAbs : GiNaC::map_function {
    const TVariables& V;
    const TSerie& S;
    TQuitaAbs(const TVariables& v, const TSerie& s) : V(v), S(s) {}
    ex operator()(const ex& e) override
    {
        if (is_a<numeric>(e) || is_a<GiNaC::symbol>(e) || is_a<GiNaC::constant>(e))
            return e;
        const ex r = e.map(*this);
        // sqrt(u^2k) is |u|^k, for real u: GiNaC keeps it as it is.
        if (is_a<GiNaC::power>(r) && r.op(1).is_equal(numeric(1, 2)) && is_a<GiNaC::power>(r.op(0)) &&
            is_a<numeric>(r.op(0).op(1)) && ex_to<numeric>(r.op(0).op(1)).is_even() &&
            ex_to<numeric>(r.op(0).op(1)).is_positive())
            return GiNaC::pow((*this)(GiNaC::abs(r.op(0).op(0))), r.op(0).op(1) / 2);
        // A function of x and y that the series holds constant, to the last
        // digits (atan of a huge number is pi/2 at every point): a number,
        // which snapping may make exact.
        if (is_a<GiNaC::function>(r) && (r.has(V.X) || r.has(V.Y))) {
            const TCompilada funcion(r, V);
            if (funcion.Valida && S.Puntos > 1) {
                double menor = INFINITY, mayor = -INFINITY;
                for (int32_t k = 0; k < S.Puntos; ++k) {
                    const double v = funcion.Valor(S.X[k], S.Y[k]);
                    menor = std::min(menor, v);
                    mayor = std::max(mayor, v);
                }
                if (std::isfinite(menor) && std::isfinite(mayor) &&
                    mayor - menor <= 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(mayor), std::fabs(menor)))
                    return numeric((menor + mayor) / 2);
            }
        }
        if (!EsFuncion(r, "abs"))
            return r;
        // |c*u| is |c|*|u|: the number comes out, to meet the others.
        const ex argumento = r.op(0);
        if (is_a<GiNaC::mul>(argumento) && is_a<numeric>(argumento.op(argumento.nops() - 1))) {
            const numeric c = ex_to<numeric>(argumento.op(argumento.nops() - 1));
            if (c.is_real() && c != 1)
                return GiNaC::abs(c) * (*this)(GiNaC::abs(argumento / c));
        }
        const TCompilada dentro(r.op(0), V);
        if (!dentro.Valida)
            return r;
        bool positivo = true, negativo = true;
        for (int32_t k = 0; k < S.Puntos && (positivo || negativo); ++k) {
            const double v = dentro.Valor(S.X[k], S.Y[k]);
            positivo = positivo && v >= 0;
            negativo = negativo && v <= 0;
        }
        if (positivo)
            return r.op(0);
        if (negativo)
            return -r.op(0);
        return r;
    }
};

// sin and cos of sums written out, so that terms can cancel across them.
struct TExpandeTrig : GiNaC::map_function {
    // GiNaC leaves sin(-x) as it is: the sign taken out, so that it cancels.
    static bool Negativo(const ex& e)
    {
        if (is_a<numeric>(e))
            return ex_to<numeric>(e).is_negative();
        return is_a<GiNaC::mul>(e) && is_a<numeric>(e.op(e.nops() - 1)) &&
               ex_to<numeric>(e.op(e.nops() - 1)).is_negative();
    }
    ex Seno(const ex& a) { return Negativo(a) ? -(*this)(GiNaC::sin(-a)) : (*this)(GiNaC::sin(a)); }
    ex Coseno(const ex& a) { return Negativo(a) ? (*this)(GiNaC::cos(-a)) : (*this)(GiNaC::cos(a)); }

    ex operator()(const ex& e) override
    {
        if (is_a<numeric>(e) || is_a<GiNaC::symbol>(e) || is_a<GiNaC::constant>(e))
            return e;
        const ex r = e.map(*this);
        const bool seno = EsFuncion(r, "sin");
        if ((!seno && !EsFuncion(r, "cos")) || !is_a<GiNaC::add>(r.op(0)))
            return r;
        const ex a = r.op(0).op(0);
        const ex b = r.op(0) - a;
        const ex sa = Seno(a), ca = Coseno(a);
        const ex sb = Seno(b), cb = Coseno(b);
        return seno ? sa * cb + ca * sb : ca * cb - sa * sb;
    }
};

// Replaces one number wherever it stands, coefficients included.
ex Sustituye(const ex& e, const numeric& de, const ex& por)
{
    if (is_a<numeric>(e))
        return ex_to<numeric>(e).is_equal(de) ? por : e;
    if (is_a<GiNaC::add>(e)) {
        ex s = 0;
        for (size_t i = 0; i < e.nops(); ++i)
            s += Sustituye(e.op(i), de, por);
        return s;
    }
    if (is_a<GiNaC::mul>(e)) {
        ex s = 1;
        for (size_t i = 0; i < e.nops(); ++i)
            s *= Sustituye(e.op(i), de, por);
        return s;
    }
    if (is_a<GiNaC::power>(e))
        return GiNaC::pow(Sustituye(e.op(0), de, por), Sustituye(e.op(1), de, por));
    if (is_a<GiNaC::function>(e)) {
        GiNaC::exvector argumentos;
        for (size_t i = 0; i < e.nops(); ++i)
            argumentos.push_back(Sustituye(e.op(i), de, por));
        return GiNaC::function(ex_to<GiNaC::function>(e).get_serial(), argumentos);
    }
    return e;
}

void Reales(const ex& e, std::vector<numeric>& reales)
{
    if (is_a<numeric>(e)) {
        const numeric& n = ex_to<numeric>(e);
        if (n.is_real() && !n.is_rational() &&
            std::none_of(reales.begin(), reales.end(), [&](const numeric& r) { return r.is_equal(n); }))
            reales.push_back(n);
        return;
    }
    for (size_t i = 0; i < e.nops(); ++i)
        Reales(e.op(i), reales);
}

// Exact numbers near c: p/q, p/q·pi and p/(q·pi) with q up to 12, nearest first.
std::vector<ex> Cercanos(double c)
{
    struct TCercano {
        double Desvio;
        ex Valor;
    };
    std::vector<TCercano> cercanos;
    const double factores[] = {1.0, M_PI, 1.0 / M_PI};
    const ex exactos[] = {ex(1), GiNaC::Pi, 1 / GiNaC::Pi};
    for (int f = 0; f < 3; ++f) {
        const double r = c / factores[f];
        for (int q = 1; q <= 12; ++q) {
            const double p = std::round(r * q);
            if (p == 0 || std::fabs(p) > 1000)
                continue;
            const double desvio = std::fabs(p / q - r) / std::fabs(r);
            // A refined constant of a right form is this close or closer
            // (1e-9 and less on the sample files); a looser bound snaps the
            // constants of wrong forms to fractions by chance (3% of them at 1e-4).
            if (desvio > 1e-6)
                continue;
            cercanos.push_back({desvio, numeric(static_cast<long>(p), q) * exactos[f]});
            break;
        }
    }
    std::sort(cercanos.begin(), cercanos.end(), [](const TCercano& a, const TCercano& b) { return a.Desvio < b.Desvio; });
    std::vector<ex> valores;
    for (const TCercano& c : cercanos)
        valores.push_back(c.Valor);
    // Last, none at all: a term that the fit all but took away.
    if (std::fabs(c) < 1e-6)
        valores.push_back(ex(0));
    return valores;
}

double ErrorDe(const ex& e, const TVariables& v, const TSerie& s)
{
    const TCompilada compilada(e, v);
    if (!compilada.Valida)
        return std::numeric_limits<double>::infinity();
    double suma = 0;
    for (int32_t k = 0; k < s.Puntos; ++k) {
        const double d = s.Z[k] - compilada.Valor(s.X[k], s.Y[k]);
        suma += d * d;
    }
    return std::isfinite(suma) ? suma : std::numeric_limits<double>::infinity();
}

bool MismosValores(const ex& e, const TVariables& v, const TSerie& s, const std::vector<double>& valores,
                   double escala)
{
    const TCompilada compilada(e, v);
    if (!compilada.Valida)
        return false;
    for (int32_t k = 0; k < s.Puntos; ++k) {
        const double a = compilada.Valor(s.X[k], s.Y[k]);
        const double b = valores[static_cast<size_t>(k)];
        if (!(std::fabs(a - b) <= ToleranciaDeValores * std::max(std::fabs(b), escala)))
            return false;
    }
    return true;
}

// ---- LaTeX ---------------------------------------------------------------
// Written here rather than by GiNaC's printer, which orders terms by hashes
// that change from one process to the next: a search's row must be the same
// whenever it is run.

std::string LatexDeReal(double valor)
{
    char texto[40];
    // 15 significant digits, as the window shows constants.
    std::snprintf(texto, sizeof texto, "%.15g", valor);
    std::string s = texto;
    const size_t e = s.find('e');
    if (e == std::string::npos)
        return s;
    return s.substr(0, e) + " \\cdot 10^{" + std::to_string(std::atoi(s.c_str() + e + 1)) + "}";
}

TTexto LatexDe(const ex& e);

std::string LatexEnvuelto(const TTexto& t, TNivel minimo)
{
    return t.Nivel >= minimo ? t.Texto : "\\left(" + t.Texto + "\\right)";
}

TTexto LatexDeNumero(const numeric& n)
{
    if (n.is_negative())
        return {"-" + LatexEnvuelto(LatexDeNumero(-n), Producto), Negado};
    std::ostringstream o;
    if (n.is_integer()) {
        o << n;
        return {o.str(), Atomo};
    }
    if (n.is_rational()) {
        std::ostringstream p, q;
        p << n.numer();
        q << n.denom();
        return {"\\frac{" + p.str() + "}{" + q.str() + "}", Atomo};
    }
    return {LatexDeReal(n.to_double()), Atomo};
}

TTexto LatexDeProducto(const ex& e)
{
    std::vector<std::pair<int, std::string>> arriba, abajo;
    numeric coeficiente = 1;
    const auto orden = [](const ex& f) {
        if (is_a<GiNaC::constant>(f) || (is_a<GiNaC::power>(f) && is_a<GiNaC::constant>(f.op(0))))
            return 0;
        const ex base = is_a<GiNaC::power>(f) ? f.op(0) : f;
        if (is_a<GiNaC::symbol>(base))
            return ex_to<GiNaC::symbol>(base).get_name() == "x" ? 1 : 2;
        return 3;
    };
    for (size_t i = 0; i < e.nops(); ++i) {
        const ex f = e.op(i);
        if (is_a<numeric>(f))
            coeficiente *= ex_to<numeric>(f);
        else if (is_a<GiNaC::power>(f) && is_a<numeric>(f.op(1)) && ex_to<numeric>(f.op(1)).is_negative())
            abajo.push_back({orden(f), LatexEnvuelto(LatexDe(GiNaC::pow(f.op(0), -f.op(1))), Producto)});
        else
            arriba.push_back({orden(f), LatexEnvuelto(LatexDe(f), Producto)});
    }
    std::sort(arriba.begin(), arriba.end());
    std::sort(abajo.begin(), abajo.end());
    const bool negativo = coeficiente.is_negative();
    if (negativo)
        coeficiente = -coeficiente;
    std::string numerador, denominador;
    const auto junta = [](std::string& a, const std::string& b) {
        // Two numbers side by side would read as one.
        const bool punto = !a.empty() && std::isdigit(static_cast<unsigned char>(a.back())) &&
                           std::isdigit(static_cast<unsigned char>(b.front()));
        a += a.empty() ? b : (punto ? " \\cdot " : " ") + b;
    };
    std::ostringstream p, q;
    if (coeficiente.is_rational()) {
        p << coeficiente.numer();
        q << coeficiente.denom();
        if (coeficiente.numer() != 1 || arriba.empty())
            junta(numerador, p.str());
        if (coeficiente.denom() != 1)
            junta(denominador, q.str());
    } else if (coeficiente != 1 || arriba.empty()) {
        junta(numerador, LatexDeReal(coeficiente.to_double()));
    }
    for (const auto& f : arriba)
        junta(numerador, f.second);
    for (const auto& f : abajo)
        junta(denominador, f.second);
    const std::string texto = denominador.empty() ? numerador : "\\frac{" + numerador + "}{" + denominador + "}";
    return {negativo ? "-" + texto : texto, negativo ? Negado : Producto};
}

TTexto LatexDe(const ex& e)
{
    if (is_a<numeric>(e))
        return LatexDeNumero(ex_to<numeric>(e));
    if (is_a<GiNaC::symbol>(e))
        return {ex_to<GiNaC::symbol>(e).get_name(), Atomo};
    if (e.is_equal(GiNaC::Pi))
        return {"\\pi", Atomo};
    if (is_a<GiNaC::add>(e)) {
        // The same order as the expression's text.
        std::vector<std::pair<std::string, ex>> terminos;
        for (size_t i = 0; i < e.nops(); ++i) {
            const ex t = e.op(i);
            const TTexto positivo = Infija(Infija(t).Nivel == Negado ? -t : t);
            terminos.push_back({(is_a<numeric>(t) ? "~" : "") + positivo.Texto, t});
        }
        std::sort(terminos.begin(), terminos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string texto;
        for (const auto& [clave, termino] : terminos) {
            const TTexto t = LatexDe(termino);
            if (t.Nivel == Negado)
                texto += " - " + LatexEnvuelto(LatexDe(-termino), Producto);
            else
                texto += (texto.empty() ? "" : " + ") + t.Texto;
        }
        if (texto.rfind(" - ", 0) == 0)
            texto = "-" + texto.substr(3);
        return {texto, Suma};
    }
    if (is_a<GiNaC::mul>(e))
        return LatexDeProducto(e);
    if (is_a<GiNaC::power>(e)) {
        const ex base = e.op(0);
        const ex exponente = e.op(1);
        if (exponente.is_equal(numeric(1, 2)))
            return {"\\sqrt{" + LatexDe(base).Texto + "}", Atomo};
        if (is_a<numeric>(exponente) && ex_to<numeric>(exponente).is_negative())
            return LatexDeProducto(GiNaC::mul(e, ex(1)));
        return {LatexEnvuelto(LatexDe(base), Atomo) + "^{" + LatexDe(exponente).Texto + "}", Atomo};
    }
    if (is_a<GiNaC::function>(e) && e.nops() == 1) {
        const std::string nombre = ex_to<GiNaC::function>(e).get_name();
        const std::string dentro = LatexDe(e.op(0)).Texto;
        if (nombre == "abs")
            return {"\\left|" + dentro + "\\right|", Atomo};
        const std::string funcion = nombre == "atan" ? "\\arctan" : nombre == "log" ? "\\ln" : "\\" + nombre;
        return {funcion + "\\left(" + dentro + "\\right)", Atomo};
    }
    throw std::runtime_error("a form beyond the expression's syntax");
}

std::string Latex(const ex& e)
{
    return LatexDe(e).Texto;
}

// The sum over the points of the square of half a unit in the last digit
// that z is written with (its shortest form that reads back the same).
double Resolucion(const TSerie& s)
{
    double suma = 0;
    for (int32_t k = 0; k < s.Puntos; ++k) {
        const double z = s.Z[k];
        if (z == 0 || !std::isfinite(z))
            continue;
        char texto[64];
        const auto [fin, fallo] = std::to_chars(texto, texto + sizeof texto, z, std::chars_format::scientific);
        if (fallo != std::errc())
            continue;
        const std::string_view t(texto, static_cast<size_t>(fin - texto));
        const size_t e = t.find('e');
        const size_t punto = t.find('.');
        const int decimales = punto == std::string_view::npos || punto > e ? 0 : static_cast<int>(e - punto - 1);
        const int exponente = std::atoi(std::string(t.substr(e + 1)).c_str());
        const double medio = 0.5 * std::pow(10.0, exponente - decimales);
        suma += medio * medio;
    }
    return suma;
}

// sin(-u) is -sin(u), cos(-u) cos(u), and so on: GiNaC leaves them so,
// and two forms of one term would not cancel.
struct TParidad : GiNaC::map_function {
    ex operator()(const ex& e) override
    {
        if (is_a<numeric>(e) || is_a<GiNaC::symbol>(e) || is_a<GiNaC::constant>(e))
            return e;
        const ex r = e.map(*this);
        // cos(|u|) is cos(u).
        if (EsFuncion(r, "cos") && EsFuncion(r.op(0), "abs"))
            return GiNaC::cos(r.op(0).op(0));
        if (!is_a<GiNaC::function>(r) || r.nops() != 1 || !TExpandeTrig::Negativo(r.op(0)))
            return r;
        const ex a = -r.op(0);
        if (EsFuncion(r, "cos"))
            return GiNaC::cos(a);
        if (EsFuncion(r, "sin"))
            return -GiNaC::sin(a);
        if (EsFuncion(r, "tan"))
            return -GiNaC::tan(a);
        if (EsFuncion(r, "atan"))
            return -GiNaC::atan(a);
        return r;
    }
};

bool TieneReal(const ex& e)
{
    if (is_a<numeric>(e))
        return !ex_to<numeric>(e).is_rational();
    for (size_t i = 0; i < e.nops(); ++i)
        if (TieneReal(e.op(i)))
            return true;
    return false;
}

// A part without x or y that holds a float is one number: cos(1)-0.805,
// once 1.0 is snapped to 1, would stay as it is.
struct TPliega : GiNaC::map_function {
    const TVariables& V;
    explicit TPliega(const TVariables& v) : V(v) {}
    ex operator()(const ex& e) override
    {
        if (is_a<numeric>(e) || is_a<GiNaC::symbol>(e) || is_a<GiNaC::constant>(e))
            return e;
        if (!e.has(V.X) && !e.has(V.Y))
            return TieneReal(e) ? e.evalf() : e;
        return e.map(*this);
    }
};

// The forms that the algebra gives of one: as it is, normalized, expanded,
// with common factors taken out, and the same with sin and cos of sums
// written out; none that would blow up.
std::vector<ex> Candidatas(const ex& dada, const TVariables& v)
{
    TParidad paridad;
    const ex base = paridad(dada);
    std::vector<ex> candidatas = {dada, base};
    if (!Manejable(base, v))
        return candidatas;
    candidatas.push_back(GiNaC::normal(base));
    const ex expandida = GiNaC::expand(base);
    candidatas.push_back(expandida);
    candidatas.push_back(GiNaC::collect_common_factors(expandida));
    TExpandeTrig trig;
    const ex conTrig = trig(base);
    if (Manejable(conTrig, v)) {
        const ex t = paridad(GiNaC::expand(conTrig));
        candidatas.push_back(t);
        candidatas.push_back(GiNaC::collect_common_factors(t));
    }
    return candidatas;
}

// Of the forms that give these values at every point, the one of fewest
// nodes, then of the shortest text; the first on a tie.
std::optional<ex> LaMasCorta(const std::vector<ex>& candidatas, const TVariables& v, const TSerie& serie,
                             const std::vector<double>& valores, double escala)
{
    std::optional<ex> mejor;
    size_t largoMejor = 0;
    int32_t nodosMejor = 0;
    for (const ex& c : candidatas) {
        std::string texto;
        try {
            texto = Infija(c).Texto;
        } catch (const std::runtime_error&) {
            continue;
        }
        const int32_t nodos = Nodos(c, v);
        const bool menor = !mejor || nodos < nodosMejor || (nodos == nodosMejor && texto.size() < largoMejor);
        if (menor && MismosValores(c, v, serie, valores, escala)) {
            mejor = c;
            largoMejor = texto.size();
            nodosMejor = nodos;
        }
    }
    return mejor;
}

constexpr double MaxNodos = 3000;

}  // namespace

double NodosDelPrograma(const TIndividuo& programa)
{
    // The text repeats a piece wherever it is read: the tree, not the pieces.
    double nodos[MAXVALORES + 1] = {1, 1};
    for (int32_t j = 2; j <= programa.NumPiezas; ++j) {
        const TPieza& p = programa.Piezas[j];
        const int32_t funciones = p.Funcion == funcion::Ninguna                                    ? 0
                                  : p.Funcion == funcion::Logaritmo || p.Funcion == funcion::Raiz ? 2
                                                                                                  : 1;
        nodos[j] = (p.EsVariableA ? nodos[p.IndiceA] : 1) + (p.EsVariableB ? nodos[p.IndiceB] : 1) + 1 + funciones;
    }
    return nodos[programa.NumPiezas];
}

TFormas Simplifica(const TIndividuo& programa, double error, const TSerie& serie)
{
    TFormas formas;
    formas.Simplificada = TPoblacion::ExpresionDePrograma(programa);
    if (formas.Simplificada.empty())
        return formas;
    std::vector<double> valores(static_cast<size_t>(serie.Puntos));
    double cuadrados = 0;
    double mayor = 0;
    for (int32_t k = 0; k < serie.Puntos; ++k) {
        if (!Valor(programa, serie.X[k], serie.Y[k], valores[static_cast<size_t>(k)]))
            return formas;
        cuadrados += serie.Z[k] * serie.Z[k];
        mayor = std::max(mayor, std::fabs(serie.Z[k]));
    }
    const double escala = serie.Puntos > 0 ? std::sqrt(cuadrados / serie.Puntos) : 0;
    // Pieces that read the one before twice double the tree: the algebra
    // walks trees, and such a program is no equation to read anyway.
    if (NodosDelPrograma(programa) > MaxNodos)
        return formas;
    try {
        const TVariables& v = TVariables::Las();
        // Constants that the search wrote as whole numbers come in exact
        // (cos(1) stays cos(1)): every constant part with a float in it folds.
        TPliega pliegaConstantes(v);
        const ex construida = pliegaConstantes(Construye(programa, v));
        formas.Latex = Latex(construida);
        formas.Nodos = static_cast<int32_t>(std::min(NodosDelPrograma(programa), 1e9));

        const ex base = TQuitaAbs(v, serie)(construida);
        std::vector<ex> candidatas = Candidatas(base, v);
        candidatas.insert(candidatas.begin(), construida);
        std::optional<ex> mejor = LaMasCorta(candidatas, v, serie, valores, escala);
        std::string textoMejor = mejor ? Infija(*mejor).Texto : std::string();
        if (!mejor)
            return formas;

        // Snapping: one constant at a time, kept where the error rises by no
        // more than the series' noise explains, an F statistic of at most 4
        // over the constants snapped so far.
        std::vector<numeric> reales;
        Reales(*mejor, reales);
        const double libres = serie.Puntos - static_cast<double>(reales.size());
        // Or where it is within the data's own rounding: no fit can tell
        // apart what the file's digits do not.
        const double suelo = std::max(Resolucion(serie), serie.Puntos * std::pow(8 * std::numeric_limits<double>::epsilon() * mayor, 2));
        ex exacta = *mejor;
        int32_t ajustadas = 0;
        // Rounds: a snap can fold what is left of a constant part into a
        // number of its own, which the next round may snap.
        TPliega pliega(v);
        for (int ronda = 0; ronda < 3 && !reales.empty(); ++ronda) {
            const int32_t antes = ajustadas;
            for (const numeric& real : reales) {
                for (const ex& cercano : Cercanos(real.to_double())) {
                    const ex prueba = pliega(Sustituye(exacta, real, cercano));
                    // A constant that an earlier snap folded away is gone.
                    if (prueba.is_equal(exacta))
                        break;
                    const double umbral =
                        std::max(error + (libres > 0 ? 4.0 * (ajustadas + 1) * error / libres : 0.0), suelo);
                    if (ErrorDe(prueba, v, serie) <= umbral) {
                        exacta = prueba;
                        ++ajustadas;
                        break;
                    }
                }
            }
            if (ajustadas == antes)
                break;
            reales.clear();
            Reales(exacta, reales);
        }
        // Kept where it has fewer nodes, or exact constants, or a shorter
        // text; never more nodes. The snapped form first, then the one
        // before snapping.
        const double nodosPrograma = NodosDelPrograma(programa);
        const auto acepta = [&](const ex& forma, const std::string& texto, bool exacto) {
            const int32_t nodos = Nodos(forma, v);
            if (nodos > nodosPrograma ||
                (nodos == nodosPrograma && !exacto && texto.size() >= formas.Simplificada.size()))
                return false;
            formas.Simplificado = texto != formas.Simplificada;
            formas.Simplificada = texto;
            formas.Latex = Latex(forma);
            formas.Nodos = nodos;
            formas.Exacto = exacto;
            return true;
        };
        if (ajustadas > 0) {
            try {
                // Exact constants let more cancel: cos(3*pi/2+y) is sin(y).
                std::vector<double> exactos(static_cast<size_t>(serie.Puntos));
                const TCompilada compilada(exacta, v);
                for (int32_t k = 0; k < serie.Puntos && compilada.Valida; ++k)
                    exactos[static_cast<size_t>(k)] = compilada.Valor(serie.X[k], serie.Y[k]);
                // And signs that the series fixes again: abs(-x*sin(y)) from |x*sin(pi+y)|.
                exacta = TQuitaAbs(v, serie)(exacta);
                std::vector<ex> otras = Candidatas(exacta, v);
                otras.insert(otras.begin(), exacta);
                if (const std::optional<ex> corta = LaMasCorta(otras, v, serie, exactos, escala))
                    exacta = *corta;
                if (acepta(exacta, Infija(exacta).Texto, true))
                    return formas;
            } catch (const std::runtime_error&) {
            }
        }
        acepta(*mejor, textoMejor, false);
    } catch (const std::exception&) {
        // The algebra gave up on this form (a pole it met, say): the program's own text stands.
    }
    return formas;
}

}  // namespace refina
