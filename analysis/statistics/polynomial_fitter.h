// Least-squares polynomial fit to weighted points, plain or robust (iteratively reweighted), in single
// precision.
//
// Normal equations Σ w x^(j+k) c_k = Σ w x^j y solved by Gauss-Jordan elimination without pivot search (the
// normal matrix is positive semi-definite, so its diagonal pivots are safe); a zero pivot gives a zero
// coefficient, so no points give all zeros. The robust fit runs six fits, reweighting each point by
// 1 / (1 + (r / s)²) with s the weighted root-mean-square residual.
// NaN or infinite points make the coefficients NaN; nothing throws except a negative degree.
#pragma once

#include <vector>

namespace statistics {

class PolynomialFitter {
public:
    void AddPoint(float x, float y, float weight);

    // Fits with the current weights; degree must be at least 0 (std::invalid_argument otherwise).
    void Fit(int degree);
    // Sets every weight to 1 and refits six times with reweighted points. When a fit leaves no residual (s =
    // 0) it is exact and the iteration stops there.
    void RobustFit(int degree);

    // Σ c[k] x^k by Horner's rule in extended precision; 0 before any fit.
    float Evaluate(float x) const;

    // c[0] ... c[degree], constant term first; empty before the first fit.
    const std::vector<float>& Coefficients() const { return coefficients_; }
    const std::vector<float>& Weights() const { return weights_; }
    int Degree() const { return degree_; }

private:
    void Solve();

    std::vector<float> normal_, work_;     // (degree + 1)² row-major
    std::vector<float> rhs_, workRhs_;     // degree + 1
    std::vector<float> powers_;            // x^0 ... x^(2 degree) of the current point
    std::vector<float> solution_;          // degree + 1
    std::vector<float> xs_, ys_, weights_; // one per point, in the order added
    int degree_ = 0;
    std::vector<float> coefficients_;
};

} // namespace statistics
