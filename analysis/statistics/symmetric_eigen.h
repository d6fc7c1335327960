// Eigenvalues and eigenvectors of real symmetric matrices: Householder reduction to tridiagonal form, the QL
// algorithm with implicit shifts, and the generalised problem A v = λ B v through a Cholesky factor of B.
//
// Matrices are dense, row-major, n × n, indexed from 0. The routines are templates over the stored element
// (float for the script library's float arrays, double for the analyses); every sum, quotient and root is
// formed in double precision and rounded when stored.
//
// Non-convergence (an eigenvalue that needs more than 30 QL iterations, which NaN or infinite input always
// does) is reported, never handed out as a result: TridiagonalQL returns false, SymmetricEigen returns false
// and leaves its outputs untouched, GeneralizedSymmetricEigen throws.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace statistics {

// a (in: symmetric matrix, only its lower triangle and diagonal read; out: the orthogonal Q of the
// reduction), d: the diagonal, e: the sub-diagonal in e[1..n-1] with e[0] = 0.
template <class T> void HouseholderTridiagonal(std::span<T> a, std::size_t n, std::span<T> d, std::span<T> e);

// d, e from HouseholderTridiagonal and z = Q (or the identity for a tridiagonal input); on success d holds
// the eigenvalues in no particular order and column k of z the unit eigenvector of d[k]. e is destroyed.
// False when an eigenvalue does not converge within 30 iterations; d and z are then meaningless.
template <class T> bool TridiagonalQL(std::span<T> d, std::span<T> e, std::span<T> z, std::size_t n);

// All eigenvalues and eigenvectors of the symmetric n × n matrix (lower triangle read, the upper mirrors it).
// values[j] is eigenvalue j and column j of vectors (elements j, n + j, 2n + j, ...) its unit eigenvector, in
// the order the iteration leaves them. Returns false, writing nothing, when the iteration does not converge
// or the matrix holds a value that is not finite.
template <class T>
bool SymmetricEigen(std::span<const T> matrix, std::size_t n, std::span<T> values, std::span<T> vectors);

// The pencil (A, B) with B positive definite: values in decreasing order (equal values in the order the QL
// step leaves them) and row k of vectors the eigenvector of values[k], a solution of A w = λ B w normalised
// to wᵀ B w = 1. For B = I these are the ordinary unit eigenvectors of A. Throws std::runtime_error with
// string 196 when B is not positive definite, and with the non-convergence text when the iteration fails.
void GeneralizedSymmetricEigen(std::size_t n, std::span<const double> a, std::span<const double> b,
                               std::vector<double>& values, std::vector<double>& vectors);

} // namespace statistics
