#pragma once

// The transcendental functions of the evaluation, accurate to 1 ulp. On a CPU
// with fused multiply-add they are SLEEF's FMA forms, which give the same bits
// as SLEEF's vector forms; without FMA, SLEEF's plain forms.
namespace funciones {

double Seno(double r);
double Coseno(double r);
double Tangente(double r);
double ArcoTangente(double r);
double Logaritmo(double r);

}  // namespace funciones
